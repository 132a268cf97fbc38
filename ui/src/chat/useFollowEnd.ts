import { useEffect, useRef, type DependencyList } from "react";

/**
 * A conversation list that follows its end as it grows (`grew` lists what makes it grow), but only
 * while the reader was at the end when it last scrolled: reading further up is left alone.
 */
export function useFollowEnd(grew: DependencyList) {
  const listRef = useRef<HTMLDivElement>(null);
  const nearEnd = useRef(true);
  const scrollToEnd = () => requestAnimationFrame(() => listRef.current?.scrollTo({ top: listRef.current.scrollHeight }));
  const follow = () => {
    if (nearEnd.current) scrollToEnd();
  };
  // eslint-disable-next-line react-hooks/exhaustive-deps -- what grew, not how to scroll
  useEffect(follow, grew);
  return {
    listRef,
    scrollToEnd,
    /** Keep the end in view if the reader is there (a reply revealed letter by letter grows without a new message). */
    follow,
    onListScroll: () => {
      const el = listRef.current;
      if (el) nearEnd.current = el.scrollHeight - el.scrollTop - el.clientHeight <= 100;
    },
  };
}
