import type { Wisp } from "../shared/records";
import { accentColorOf, ToolCallCard } from "../shared/ToolCallCard";
import { useAvatarAddresses } from "../shell/wispAvatar";

/** One tool call of a wisp, as a memory block of type ACTION records it. */
export interface ActionCard {
  action_type: string;
  /** Milliseconds. */
  timestamp: number;
  blockNumber: number;
  parameters: Record<string, unknown>;
  result: unknown;
  status: string;
  fromSession: boolean;
}

const PHRASES: Record<string, string> = {
  web_search: "searching the web", generate_image: "generating image", browse_url: "browsing URL",
  memory_search: "searching memory", list_files: "listing files", read_file: "reading file",
  write_file: "writing file", run_command: "running command", calculate: "calculating",
  get_system_state: "checking system state", update_system_state: "updating system state",
  switch_model: "switching model", describe_my_avatar: "looking in the mirror",
  think_step_by_step: "thinking step by step", self_critique: "self-critiquing",
  explore_alternatives: "exploring alternatives", get_relationship_context: "getting relationship context",
  recall_relationship_history: "recalling relationship history", analyze_interaction_patterns: "analyzing patterns",
  get_relationship_timeline: "getting timeline", read_emotional_state: "reading emotional state",
  track_emotional_patterns: "tracking emotions", detect_mood_shift: "detecting mood shift",
  adapt_communication_style: "adapting style", match_communication_style: "matching style",
  calibrate_tone: "calibrating tone", steelman: "steelmanning argument", devils_advocate: "playing devil's advocate",
  spot_fallacy: "spotting fallacies", assess_trust_level: "assessing trust",
  detect_social_manipulation: "detecting manipulation", evaluate_request: "evaluating request",
  debug_systematically: "debugging", research_with_synthesis: "researching deeply",
  validate_solution: "validating solution", brainstorm_variants: "brainstorming ideas",
  iterate_design: "iterating on design", cross_pollinate_ideas: "cross-pollinating ideas",
  deep_research: "researching deeply", synthesize_knowledge: "synthesizing knowledge",
  explain_like_im_five: "simplifying explanation", assess_security_risks: "assessing security",
  privacy_impact_analysis: "analyzing privacy", verify_authenticity: "verifying authenticity",
  analyze_game_state: "analyzing game", plan_strategy: "planning strategy", learn_from_game: "learning from game",
};

/** The activity line's phrase for a tool in use. */
export function toolPhrase(actionType: string, targetModel?: string | null): string {
  if (actionType === "revolver_switch" && targetModel) return `🎰 switching to ${targetModel}`;
  return PHRASES[actionType] ?? actionType;
}

/** A chat tool card: the shared card with the wisp's name, colour and picture. */
export function ChatToolCard({ card, wisp }: { card: ActionCard; wisp: Wisp }) {
  const avatarOf = useAvatarAddresses();
  return (
    <ToolCallCard
      toolName={card.action_type}
      input={card.parameters}
      result={card.result}
      status={card.status}
      accentColor={accentColorOf(wisp.favorite_color, "#00ff88")}
      label={wisp.name}
      avatarUrl={avatarOf(wisp)}
    />
  );
}
