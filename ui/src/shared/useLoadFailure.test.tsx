import { act, render, screen } from "@testing-library/react";
import { useLayoutEffect } from "react";
import { describe, expect, it } from "vitest";
import { useLoadFailure } from "./useLoadFailure";

function Picture({ src, failNow = false }: { src: string | null; failNow?: boolean }) {
  const [failed, onError] = useLoadFailure(src);
  // A local address can fail before the component's effects have run.
  useLayoutEffect(() => {
    if (failNow) onError();
  }, []); // eslint-disable-line react-hooks/exhaustive-deps
  return <span>{failed ? "initial" : `picture ${src}`}</span>;
}

describe("a picture's load failure", () => {
  it("holds when it arrives before the effects run, and a new address is tried afresh", () => {
    const { rerender } = render(<Picture src="a.png" failNow />);
    expect(screen.getByText("initial")).toBeTruthy();
    rerender(<Picture src="b.png" />);
    expect(screen.getByText("picture b.png")).toBeTruthy();
  });

  it("is recorded for the address that failed", () => {
    let fail = () => {};
    function Probe({ src }: { src: string | null }) {
      const [failed, onError] = useLoadFailure(src);
      fail = onError;
      return <span>{failed ? "initial" : "picture"}</span>;
    }
    const { rerender } = render(<Probe src="a.png" />);
    act(() => fail());
    expect(screen.getByText("initial")).toBeTruthy();
    rerender(<Probe src={null} />);
    expect(screen.getByText("picture")).toBeTruthy(); // nothing to load is not a failure
  });
});
