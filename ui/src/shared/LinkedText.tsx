import { Fragment } from "react";
import { cx } from "./cx";

const WEB_ADDRESS = /(https?:\/\/[^\s)]+)/g;

/**
 * The text with each web address as a link that opens in a new window, labelled with its first
 * 40 characters and "..." when it is longer. A closing bracket ends an address, so "(see https://x.y)"
 * links only the address.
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
          <Fragment key={i}>{part}</Fragment>
        ),
      )}
    </>
  );
}
