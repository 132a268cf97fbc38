import { tipPlace } from "./FloatingTip";

/** How long the pointer rests on a control before its tip shows, as with the system's tips. */
export const TIP_DELAY_MS = 600;

const TIP_CLASS = "pointer-events-none fixed z-[100] w-max max-w-xs rounded bg-black/90 px-2 py-1 text-xs text-white";

/**
 * The page's own tips for every element with a `title`, in place of the web view's, which stayed
 * on screen after their control was gone or had changed (a "Logout" tip over the sign-in screen,
 * "Pause" over the ▶ that replaced it). While the pointer rests on an element its title is kept
 * aside, so the web view has none to show, and put back when the pointer leaves. The tip goes
 * when its control goes, follows a change of its text, and hides on a press until the pointer
 * comes back. Returns the function that removes them.
 */
export function installTitleTips(doc: Document = document): () => void {
  let owner: HTMLElement | null = null;
  let text: string | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let tip: HTMLDivElement | null = null;
  let pressed = false;

  const hide = () => {
    clearTimeout(timer);
    tip?.remove();
    tip = null;
  };
  const show = () => {
    if (!owner || !text || pressed) return;
    tip ??= doc.createElement("div");
    tip.setAttribute("role", "tooltip");
    tip.className = TIP_CLASS;
    tip.textContent = text;
    tip.style.visibility = "hidden";
    doc.body.appendChild(tip);
    const r = owner.getBoundingClientRect();
    const view = doc.defaultView ?? window;
    const place = tipPlace(r, { width: tip.offsetWidth, height: tip.offsetHeight }, { width: view.innerWidth, height: view.innerHeight });
    tip.style.top = `${place.top}px`;
    tip.style.left = `${place.left}px`;
    tip.style.visibility = "";
  };
  // A title the page sets or removes while it is held aside is the owner's new text (or none).
  const titles = new MutationObserver(() => {
    if (!owner) return;
    const now = owner.getAttribute("title");
    if (now === "") return;
    text = now;
    if (text !== null) holdAside(owner);
    if (!text) hide();
    else if (tip) tip.textContent = text;
  });
  // Held aside as an empty title, which the web view does not show: the page's own removal of the
  // title is then a change that can be seen. Our change is dropped from what the observer sees.
  const holdAside = (el: HTMLElement) => {
    el.setAttribute("title", "");
    titles.takeRecords();
  };
  const removals = new MutationObserver(() => {
    if (owner && !owner.isConnected) forget();
  });
  const forget = () => {
    hide();
    titles.disconnect();
    removals.disconnect();
    owner = null;
    text = null;
  };
  const leave = () => {
    if (owner?.getAttribute("title") === "") {
      if (text) owner.setAttribute("title", text);
      else owner.removeAttribute("title");
    }
    forget();
  };
  const enter = (el: HTMLElement) => {
    owner = el;
    text = el.getAttribute("title");
    pressed = false;
    titles.observe(el, { attributes: true, attributeFilter: ["title"] });
    holdAside(el);
    removals.observe(doc.body, { childList: true, subtree: true });
    if (text) timer = setTimeout(show, TIP_DELAY_MS);
  };

  const over = (e: Event) => {
    const target = e.target instanceof Element ? e.target : null;
    const found = target?.closest<HTMLElement>("[title]:not([title=''])") ?? null;
    if (owner && target && owner.contains(target)) return;
    leave();
    if (found) enter(found);
  };
  const out = (e: MouseEvent) => {
    const to = e.relatedTarget instanceof Node ? e.relatedTarget : null;
    if (owner && !(to && owner.contains(to))) leave();
  };
  const press = () => {
    pressed = true;
    hide();
  };

  doc.addEventListener("mouseover", over, true);
  doc.addEventListener("mouseout", out, true);
  for (const type of ["pointerdown", "keydown", "wheel"]) doc.addEventListener(type, press, true);
  return () => {
    leave();
    doc.removeEventListener("mouseover", over, true);
    doc.removeEventListener("mouseout", out, true);
    for (const type of ["pointerdown", "keydown", "wheel"]) doc.removeEventListener(type, press, true);
  };
}
