import { useState } from "react";

// Tools whose label is their words with capital first letters ("web_search" is "Web Search").
const TITLE_CASED = new Set(
  (
    "web_search memory_search list_files read_file write_file run_command calculate get_system_state update_system_state " +
    "switch_model self_critique explore_alternatives calibrate_tone steelman spot_fallacy evaluate_request develop_code " +
    "run_tests write_unit_test measure_coverage debug_code analyze_error find_root_cause benchmark_code analyze_complexity " +
    "tune_performance security_scan find_exploit reverse_engineer pen_test review_code refactor_code git_operation " +
    "generate_docs refine_composition apply_color_theory compose_text craft_prose write_poetry compose_music create_melody " +
    "design_harmony craft_narrative develop_plot design_character build_world change_voice define_personality " +
    "set_aspirations store_knowledge recall store_fact tag_memory synthesize_knowledge create_summary keyword_search " +
    "semantic_search record_skill add_tags link_memories find_patterns generate_insight write_summary export_knowledge " +
    "audit_chain assess_sensitivity vet_wisp detect_threat defend_reasoning detect_tampering verify_anchor classify_data " +
    "control_sharing check_reputation detect_injection validate_reasoning play_game chess_move plan_strategy " +
    "validate_transaction plan_savings identify_token optimize_fees track_transaction monitor_balance revolver_switch"
  ).split(" "),
);

const LABELS: Record<string, string> = {
  generate_image: "Image Generation", browse_url: "Browse URL", describe_my_avatar: "Look in Mirror",
  think_step_by_step: "Step-by-Step Thinking", get_relationship_context: "Relationship Context",
  recall_relationship_history: "Recall History", analyze_interaction_patterns: "Analyze Patterns",
  get_relationship_timeline: "Get Timeline", read_emotional_state: "Read Emotions", track_emotional_patterns: "Track Emotions",
  detect_mood_shift: "Detect Mood", adapt_communication_style: "Adapt Style", match_communication_style: "Match Style",
  devils_advocate: "Devil's Advocate", assess_trust_level: "Assess Trust", detect_social_manipulation: "Detect Manipulation",
  change_favorite_color: "Change Color", verify_chain_integrity: "Verify Chain", secure_group_chat: "Group Security",
  detect_technical_manipulation: "Detect Manipulation", detect_hostile_wisp: "Detect Hostile", analyze_game_state: "Analyze Game",
  learn_from_game: "Learn from Game", property_tycoon_action: "Property Tycoon", race_home_action: "Race Home",
  mystery_mansion_action: "Mystery Mansion", life_journey_action: "Life Journey", send_bch: "Send BCH",
  check_wallet_health: "Wallet Health", get_market_data: "Market Data", multisig_action: "Multi-sig Action",
  set_price_alert: "Price Alert", analyze_market_trend: "Market Trend", setup_dca: "Setup DCA", manage_cashtokens: "Manage Tokens",
};

/** How a tool is named to the user. */
export function toolDisplayName(actionType: string): string {
  if (LABELS[actionType]) return LABELS[actionType];
  if (TITLE_CASED.has(actionType)) return actionType.split("_").map((w) => w.charAt(0).toUpperCase() + w.slice(1)).join(" ");
  return actionType.replaceAll("_", " ");
}

const isObject = (v: unknown): v is Record<string, unknown> => typeof v === "object" && v !== null && !Array.isArray(v);
const present = (v: unknown) => v !== undefined && v !== null && v !== "" && !(Array.isArray(v) && v.length === 0);
const listOrJson = (v: unknown) => (typeof v === "string" ? v : Array.isArray(v) ? v.map((x) => (typeof x === "string" ? x : JSON.stringify(x))).join(", ") : JSON.stringify(v));
const INPUT_KEYS = ["query", "url", "path", "prompt", "message", "text", "content", "target_model", "key", "value", "topic", "question"];
const RESULT_KEYS = ["result", "content", "response", "data", "output", "message", "summary", "new_model", "sections"];

/** A tool's parameters in one short line. */
export function inputSummary(toolName: string, input: unknown): string {
  if (input === undefined || input === null) return "";
  if (typeof input === "string") return input;
  if (!isObject(input)) return JSON.stringify(input);
  const keys = Object.keys(input);
  if (keys.length === 0) return "";
  if (toolName === "get_system_state" && input.sections !== undefined) return listOrJson(input.sections);
  if (toolName === "update_system_state" && input.path !== undefined) return `${String(input.path)} = ${typeof input.value === "string" ? input.value : JSON.stringify(input.value)}`;
  const first = INPUT_KEYS.find((k) => present(input[k]));
  if (first) return listOrJson(input[first]);
  if (keys.length <= 3) return keys.map((k) => `${k}: ${listOrJson(input[k])}`).join(", ");
  return JSON.stringify(input);
}

/** What a tool gave back, as text. A `success` of false is told, not painted as a failure: only the call's status says that. */
export function resultSummary(result: unknown): string {
  if (result === undefined || result === null) return "No result";
  if (typeof result === "string") return result;
  if (!isObject(result)) return JSON.stringify(result, null, 2);
  if (present(result.error)) return `Error: ${typeof result.error === "string" ? result.error : JSON.stringify(result.error)}`;
  const first = RESULT_KEYS.find((k) => present(result[k]));
  if (first) return typeof result[first] === "string" ? (result[first] as string) : JSON.stringify(result[first], null, 2);
  if ("success" in result) {
    const others = Object.entries(result).filter(([k]) => k !== "success");
    if (others.length === 0) return result.success ? "Success" : "Failed";
    return others.map(([k, v]) => `${k}: ${typeof v === "string" ? v : JSON.stringify(v)}`).join(", ");
  }
  return JSON.stringify(result, null, 2);
}

const RESULT_LIMIT = 500;
const cut = (text: string) => (text.length > RESULT_LIMIT ? `${text.slice(0, RESULT_LIMIT)}...` : text);

/** A wisp's own colour when it is "#" and six hexadecimal digits, which the card can tint; `fallback` otherwise. */
export const accentColorOf = (colour: string | null | undefined, fallback: string) => (colour && /^#[0-9a-fA-F]{6}$/.test(colour) ? colour : fallback);

export interface ToolCallCardProps {
  toolName: string;
  input?: unknown;
  result?: unknown;
  /** "in_progress", "failed", anything else for done. */
  status: string;
  /** "#" and six hexadecimal digits. */
  accentColor: string;
  /** The speaking wisp's name. */
  label?: string;
  avatarUrl?: string | null;
  turnNumber?: number;
  /** The local-file address conversion for an avatar that is not an http address (the shell's, passed in by the screen). */
  localFileSrc?: (path: string) => string;
}

/** One use of a tool by a wisp, between the messages of a conversation; opens to show input and result. */
export function ToolCallCard({ toolName, input, result, status, accentColor, label, avatarUrl, turnNumber, localFileSrc = (p) => p }: ToolCallCardProps) {
  const [open, setOpen] = useState(false);
  const running = status === "in_progress";
  const failed = status === "failed";
  const inputText = inputSummary(toolName, input);
  const avatar = avatarUrl ? (/^https?:\/\//.test(avatarUrl) ? avatarUrl : localFileSrc(avatarUrl)) : null;
  return (
    <div
      className="my-1 max-w-xl rounded-lg border px-3 py-2 text-xs"
      style={{ background: `${accentColor}1a`, borderColor: `${accentColor}4d` }}
      data-testid="tool-call-card"
      data-status={running ? "in_progress" : failed ? "failed" : "done"}
    >
      <button
        type="button"
        className="flex w-full items-center gap-2 text-left disabled:cursor-default"
        aria-expanded={open}
        disabled={running}
        onClick={() => setOpen(!open)}
      >
        {avatar && <img src={avatar} alt="" className="h-5 w-5 rounded-full object-cover" onError={(e) => (e.currentTarget.style.display = "none")} />}
        <span aria-label={running ? "In progress" : failed ? "Failed" : "Done"} className={running ? "inline-block animate-spin" : undefined}>
          {running ? "⏳" : failed ? "⚠️" : "🔧"}
        </span>
        {label && <span className="font-medium text-primary">{label}</span>}
        <span className="font-medium" style={{ color: accentColor }}>
          {toolDisplayName(toolName)}
        </span>
        {turnNumber !== undefined && <span className="text-tertiary">(Turn {turnNumber})</span>}
        <span className="ml-auto text-tertiary" aria-hidden>
          {running ? (
            <span className="inline-flex gap-0.5" data-testid="pulsing-dots">
              {[0, 150, 300].map((delay) => (
                <span key={delay} className="h-1 w-1 animate-pulse rounded-full" style={{ background: accentColor, animationDelay: `${delay}ms` }} />
              ))}
            </span>
          ) : open ? (
            "▾"
          ) : (
            "▸"
          )}
        </span>
      </button>
      {open && !running && (
        <div className="mt-2 space-y-1 text-secondary">
          {inputText && (
            <div className="break-words">
              <span className="text-tertiary">Input: </span>
              {inputText}
            </div>
          )}
          <div className={`max-h-[120px] overflow-y-auto font-mono whitespace-pre-wrap break-words ${failed ? "text-red-400" : ""}`}>
            <span className="font-sans text-tertiary">Result: </span>
            {cut(resultSummary(result))}
          </div>
        </div>
      )}
    </div>
  );
}
