import { useState } from "react";
import { fireEvent, render, screen, waitFor, within } from "@testing-library/react";
import { beforeEach, describe, expect, it, vi } from "vitest";
import type { Wisp } from "../shared/records";
import type { Relationship } from "../shared/relationshipRecords";
import { fakeSession } from "../test/fakePorts";
import { shell } from "../test/fakeShell";
import { RelationshipDifficultyCard, TrustPersonalityCard } from "./RelationshipSettings";
import { RelationshipsScreen } from "./RelationshipsScreen";

vi.mock("../shell/native", async () => (await import("../test/fakeShell")).fakeNative);

const ada = { wisp_id: "w-ada", name: "Ada", favorite_color: "#00ff88" } as Wisp;
const bob = { wisp_id: "w-bob", name: "Bob", favorite_color: "#ff00aa" } as Wisp;
const bobRel = (extra: Partial<Relationship> = {}): Relationship => ({
  entity_id: "w-bob",
  entity_name: "Bob",
  entity_type: "wisp",
  status: "acquaintance",
  trust: 60,
  compatibility: 40,
  messages_sent: 3,
  messages_received: 4,
  clearance_profile: "social",
  clearance_field_grants: ["email"],
  clearance_field_denials: [],
  trait_scores: { curious: { score: 80, is_confident: true }, humorous: { score: 50, is_confident: true } },
  ...extra,
});
const ownerRel: Relationship = { entity_id: "alice", entity_name: "alice", entity_type: "human", status: "owner", trust: 70 };

function answers(relationships: unknown[]) {
  shell.answer("get_wisp_relationships", { success: true, relationships, stats: null });
  shell.answer("get_relationship_timeline", { success: true, timeline: [] });
  shell.answer("get_trait_definitions", { success: true, traits: { curious: { icon: "🔍", description: "Asks questions" } } });
  shell.answer("get_clearance_profiles", { success: false });
}
const renderScreen = (password: string | null = "pw") => {
  fakeSession({ password });
  return render(<RelationshipsScreen roster={[ada, bob]} selectedWispId="w-ada" />);
};

async function openCard(name: RegExp) {
  fireEvent.click(await screen.findByRole("button", { name }));
}

beforeEach(() => {
  shell.reset();
  fakeSession();
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("the relationships screen", () => {
  it("keeps the Connect view mounted across views and leaves an unminted wisp's notice to it", async () => {
    answers([]);
    function Probe({ centre, shown }: { centre: Wisp; shown: boolean }) {
      const [clicks, setClicks] = useState(0);
      return (
        <button type="button" onClick={() => setClicks((n) => n + 1)}>
          {centre.name} {shown ? "shown" : "hidden"} {clicks}
        </button>
      );
    }
    render(<RelationshipsScreen roster={[ada, bob]} selectedWispId="w-ada" connectView={(centre, shown) => <Probe centre={centre} shown={shown} />} />);
    fireEvent.click(await screen.findByRole("button", { name: "🔗 Connect" }));
    fireEvent.click(screen.getByRole("button", { name: "Ada shown 0" }));
    fireEvent.click(screen.getByRole("button", { name: "📋 Grid" }));
    expect(screen.queryByRole("button", { name: /^Ada/ })).toBeNull(); // hidden, not gone
    expect(screen.getByText("Ada hidden 1", { selector: "button" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "🔗 Connect" }));
    expect(screen.getByRole("button", { name: "Ada shown 1" })).toBeTruthy();
    expect(screen.queryByText("NFT Required")).toBeNull();
  });

  it("groups relationships by status, owner first, and leaves unknown statuses out of the grid but in the count", async () => {
    answers([bobRel(), ownerRel, { ...bobRel(), entity_id: "peer", entity_name: "Peer", status: "nemesis" }]);
    renderScreen();
    await screen.findByText("👑 Owner (1)");
    expect(screen.getByText("👋 Acquaintances (1)")).toBeTruthy();
    expect(screen.getByLabelText("Relationship count").textContent).toBe("3");
    expect(screen.queryByText(/Peer/)).toBeNull();
  });

  it("renders relationships with missing or ill-typed fields without breaking", async () => {
    answers([{ entity_id: "bare" }, { entity_id: "odd", status: "friend", trust: "high", tags: "x", trait_scores: [1], clearance_profile: "vip" }, null]);
    renderScreen();
    await openCard(/odd/);
    expect(screen.getByText("Overall Trust: 0/100")).toBeTruthy();
    expect(screen.getByText("No traits detected yet")).toBeTruthy();
    expect(screen.getByLabelText("Clearance profile").textContent).toContain("Vip");
  });

  // A long list is slow to draw in the test's DOM, not in the app: the suite's generous cap holds.
  it("shows 500 relationships", async () => {
    answers(Array.from({ length: 500 }, (_, i) => ({ entity_id: `p${i}`, status: "stranger" })));
    renderScreen();
    await screen.findByText("🤝 Strangers (500)");
  });

  it("hides a trait only when the backend stored it, and says so when it could not", async () => {
    answers([bobRel()]);
    shell.answer("set_trait_override", { success: false, error: "Relationship not found" });
    renderScreen();
    await openCard(/Bob/);
    fireEvent.click(screen.getByLabelText("Hide Humorous"));
    await screen.findByText("Relationship not found");
    expect(screen.getByLabelText("Hide Humorous")).toBeTruthy();
    shell.answer("set_trait_override", { success: true });
    fireEvent.click(screen.getByLabelText("Hide Humorous"));
    await waitFor(() => expect(screen.queryByLabelText("Hide Humorous")).toBeNull());
    expect(screen.getByText("(1 hidden)")).toBeTruthy();
    expect(shell.calls("set_trait_override").at(-1)).toEqual({ userId: "alice", wispId: "w-ada", entityId: "w-bob", trait: "humorous", visible: false, password: "pw" });
  });

  it("without a password loads relationships with none sent and disables hiding and clearance", async () => {
    answers([bobRel()]);
    renderScreen(null);
    await openCard(/Bob/);
    expect(shell.calls("get_wisp_relationships")[0]).toEqual({ userId: "alice", wispId: "w-ada" });
    expect(screen.queryByLabelText("Hide Curious")).toBeNull();
    expect((screen.getByLabelText("Clearance profile") as HTMLButtonElement).disabled).toBe(true);
  });

  it("changes a profile from the selector and clears overrides with empty lists", async () => {
    answers([bobRel()]);
    shell.answer("set_relationship_clearance", { success: true });
    renderScreen();
    await openCard(/Bob/);
    expect(screen.getByText("+ Extra access: email")).toBeTruthy();
    fireEvent.click(screen.getByLabelText("Clearance profile"));
    fireEvent.click(within(screen.getByRole("menu")).getByText("Extended"));
    await waitFor(() => expect(screen.getByLabelText("Clearance profile").textContent).toContain("Extended"));
    expect(shell.calls("set_relationship_clearance")[0]).toEqual({ userId: "alice", wispId: "w-ada", password: "pw", entityId: "w-bob", profile: "trusted" });

    fireEvent.click(screen.getByLabelText("Clearance profile"));
    fireEvent.click(screen.getByText("Customize overrides..."));
    const dialog = screen.getByRole("dialog", { name: "Clearance Overrides" });
    const grantEmail = dialog.querySelector('[data-field="grants:email"]') as HTMLInputElement;
    expect(grantEmail.checked).toBe(true);
    fireEvent.click(grantEmail);
    fireEvent.click(within(dialog).getByText("Save Changes"));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull());
    expect(shell.calls("set_relationship_clearance")[1]).toMatchObject({ profile: "trusted", fieldGrants: [], fieldDenials: [] });
    expect(screen.queryByText(/Extra access/)).toBeNull();
  });

  it("keeps the dialog open with the choices when the save is refused", async () => {
    answers([bobRel()]);
    shell.answer("set_relationship_clearance", { success: false, error: "nope" });
    renderScreen();
    await openCard(/Bob/);
    fireEvent.click(screen.getByLabelText("Clearance profile"));
    fireEvent.click(screen.getByText("Customize overrides..."));
    const dialog = screen.getByRole("dialog");
    fireEvent.click(dialog.querySelector('[data-field="denials:email"]') as HTMLInputElement);
    fireEvent.click(within(dialog).getByText("Save Changes"));
    await waitFor(() => expect(shell.calls("set_relationship_clearance")).toHaveLength(1));
    expect((screen.getByRole("dialog").querySelector('[data-field="denials:email"]') as HTMLInputElement).checked).toBe(true);
    expect((screen.getByRole("dialog").querySelector('[data-field="grants:email"]') as HTMLInputElement).checked).toBe(false);
  });

  it("shows a stored timeline in the detailed metrics", async () => {
    answers([bobRel()]);
    shell.answer("get_relationship_timeline", { success: true, timeline: [{ timestamp: 1_700_000_000, trust: 50, compatibility: 20 }] });
    renderScreen();
    await openCard(/Bob/);
    fireEvent.click(screen.getByText("Show Detailed Metrics"));
    await screen.findByText("Relationship Progression");
    expect(shell.calls("get_relationship_timeline")).toEqual([{ userId: "alice", wispId: "w-ada", entityId: "w-bob", password: "pw" }]);
  });
});

describe("the relationship settings sections", () => {
  const toast = vi.fn();
  beforeEach(() => toast.mockClear());

  it("difficulty: a failed load shows the built-in default; a change sends the identifier and reports the answer", async () => {
    shell.fail("get_relationship_difficulty", "backend down");
    const { unmount } = render(<RelationshipDifficultyCard toast={toast} />);
    await screen.findByText("LONG");
    unmount();
    shell.answer("get_relationship_difficulty", { difficulty: "normal", description: "Steady" });
    shell.answer("get_difficulty_presets", { normal: { name: "Normal", description: "Steady", min_interactions: { acquaintance: 5, friend: 20, close_friend: 50, best_friend: 100 } } });
    shell.answer("set_relationship_difficulty", { difficulty: "quick", description: "" });
    render(<RelationshipDifficultyCard toast={toast} />);
    await screen.findByText("Friend: 20");
    fireEvent.click(screen.getByText("⚡ Quick"));
    await waitFor(() => expect(toast).toHaveBeenCalledWith('Relationship difficulty updated to ""'));
    expect(shell.calls("set_relationship_difficulty")).toEqual([{ userId: "alice", difficulty: "quick" }]);
  });

  it("trust personality: a refused change is reported as an error and the stored profile comes back", async () => {
    const chainState = { invalidateCache: vi.fn(), loadChainState: vi.fn(async () => null) };
    shell.answer("get_trust_personality", { trust_profile: "" });
    shell.answer("update_trust_personality", { success: false, error: "Invalid trust profile" });
    render(<TrustPersonalityCard roster={[ada]} chainState={chainState} toast={toast} />);
    // "Balanced" is on screen before the load too: wait for the load itself before changing its answer.
    await waitFor(() => expect(shell.calls("get_trust_personality")).toHaveLength(1));
    await screen.findByText(/equal weight/);
    shell.answer("get_trust_personality", { trust_profile: "cautious" });
    fireEvent.click(screen.getByText("🔬 Analytical"));
    await waitFor(() => expect(toast).toHaveBeenCalledWith("Error updating trust personality: Invalid trust profile", "error"));
    await screen.findByText(/build trust slowly/);
    expect(chainState.invalidateCache).not.toHaveBeenCalled();

    shell.answer("update_trust_personality", { success: true });
    fireEvent.click(screen.getByText("💬 Social"));
    await waitFor(() => expect(toast).toHaveBeenCalledWith('Trust personality updated to "social"'));
    expect(chainState.loadChainState).toHaveBeenCalledWith("w-ada", true);
  });
});
