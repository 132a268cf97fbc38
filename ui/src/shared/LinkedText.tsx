import { Fragment } from "react";
import { cx } from "./cx";

const WEB_ADDRESS = /(https?:\/\/[^\s)]+)/g;
// "**bold**" and "*emphasis*" on one line, starting and ending at a non-space: a lone "*" or
// "2 * 3 * 4" stays as it is.
const EMPHASIS = /(\*\*[^\s*](?:[^*\n]*[^\s*])?\*\*|\*[^\s*](?:[^*\n]*[^\s*])?\*)/g;

/** Words with their "**bold**" and "*emphasis*" marks drawn, not shown. */
function Emphasized({ text }: { text: string }) {
  return (
    <>
      {text.split(EMPHASIS).map((part, i) => {
        if (i % 2 === 0) return <Fragment key={i}>{part}</Fragment>;
        return part.startsWith("**") ? <strong key={i}>{part.slice(2, -2)}</strong> : <em key={i}>{part.slice(1, -1)}</em>;
      })}
    </>
  );
}

/**
 * The text with each web address as a link that opens in a new window, labelled with its first
 * 40 characters and "..." when it is longer, and its bold and emphasised words drawn so. A closing
 * bracket ends an address, so "(see https://x.y)" links only the address.
 */
export function LinkedText({ text, className }: { text: string; className?: string }) {
  return (
    <>
      {text.split(WEB_ADDRESS).map((part, i) =>
        i % 2 === 1 ? (
          <a key={i} href={part} target="_blank" rel="noreferrer noopener" className={cx("underline", className)}>
            {part.length > 40 ? `${part.slice(0, 40)}...` : part}
          </a>
        ) : (
          <Emphasized key={i} text={part} />
        ),
      )}
    </>
  );
}
