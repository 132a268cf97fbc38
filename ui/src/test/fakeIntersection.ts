// The test engine's IntersectionObserver never reports anything. This one reports every observed
// element as on screen at once, unless a test hides them; `scrollIntoView` then brings one in.
type Observer = { callback: IntersectionObserverCallback; self: IntersectionObserver; targets: Set<Element> };

const observers = new Set<Observer>();
let hidden = false;

function report(o: Observer, target: Element) {
  const entry = { target, isIntersecting: true, intersectionRatio: 1 } as unknown as IntersectionObserverEntry;
  o.callback([entry], o.self);
}

class FakeIntersectionObserver {
  private readonly o: Observer;
  constructor(callback: IntersectionObserverCallback) {
    this.o = { callback, self: this as unknown as IntersectionObserver, targets: new Set() };
    observers.add(this.o);
  }
  observe(target: Element) {
    this.o.targets.add(target);
    if (!hidden) queueMicrotask(() => this.o.targets.has(target) && report(this.o, target));
  }
  unobserve(target: Element) {
    this.o.targets.delete(target);
  }
  disconnect() {
    this.o.targets.clear();
    observers.delete(this.o);
  }
  takeRecords() {
    return [];
  }
}

export const intersection = {
  install() {
    globalThis.IntersectionObserver = FakeIntersectionObserver as unknown as typeof IntersectionObserver;
  },
  /** From now on observed elements stay off screen until `scrollIntoView`. */
  hideAll() {
    hidden = true;
  },
  reset() {
    hidden = false;
  },
  /** The element (or one inside it) comes on screen. */
  scrollIntoView(element: Element) {
    for (const o of [...observers])
      for (const target of [...o.targets]) if (element === target || element.contains(target) || target.contains(element)) report(o, target);
  },
};
