import { convertFileSrc } from "./os/fs";
import { useLoadFailure } from "../shared/useLoadFailure";

const shortened = (url: string, n: number) => (url.length > n ? `${url.slice(0, n)}...` : url);
const isWebAddress = (src: string) => /^https?:\/\//i.test(src);

/**
 * The images a message names, above its text: the one rule of every conversation view. A model
 * (or another owner's wisp) may name any address, and loading it would tell that host who reads
 * the conversation and when: web images are offered as links the user may open, never fetched.
 * Local image paths are shown through the file address, which the file scope keeps to the app's
 * own folders; `onLoaded` hears of each one shown.
 */
export function ReplyImages({ sources, onLoaded }: { sources: string[]; onLoaded?: (src: string) => void }) {
  if (sources.length === 0) return null;
  return (
    <div className="my-1 flex flex-col gap-1">
      {sources.map((src, i) =>
        isWebAddress(src) ? (
          <a key={`${src}-${i}`} href={src} target="_blank" rel="noreferrer noopener" className="text-xs text-accent-secondary underline">
            🖼️ {shortened(src, 60)}
          </a>
        ) : (
          <LocalImage key={`${src}-${i}`} path={src} onLoaded={onLoaded} />
        ),
      )}
    </div>
  );
}

function LocalImage({ path, onLoaded }: { path: string; onLoaded?: (src: string) => void }) {
  const [failed, onError] = useLoadFailure(path);
  if (failed) return <span className="text-xs text-accent-secondary">[Image failed to load: {shortened(path, 60)}]</span>;
  return <img src={convertFileSrc(path)} alt="" className="max-h-[400px] rounded-lg" onError={onError} onLoad={() => onLoaded?.(path)} />;
}
