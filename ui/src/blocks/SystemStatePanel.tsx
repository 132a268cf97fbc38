import { useState, type ReactNode } from "react";
import { modelDisplayName } from "../shared/modelDisplayName";
import { session } from "../shell/ports";
import { formatXP } from "../shared/formatXP";
import { balanceText, dateText, isObj, list, matchPercent, modeLabel, num, obj, skillCategoryMark, skillName, skillsWithXpSummary, skillTierMark, spaced, text, titleWords, tokenBadge, voiceLabel, type Obj } from "./format";
import { voiceLibrary } from "../shell/wispServices";

export interface ContextPreview {
  active_context?: unknown;
  short_term_memory?: unknown;
}

export type SectionType =
  | "identity"
  | "wisp_profile"
  | "owner_info"
  | "stats"
  | "settings"
  | "skills"
  | "relationships"
  | "financial"
  | "mood"
  | "health"
  | "session"
  | "recalled"
  | "history"
  | "chain";

export interface SelectedSection {
  type: SectionType;
  data: unknown;
  title: string;
  icon: string;
}

interface SectionRow extends SelectedSection {
  badge: string;
  disabled?: boolean;
}

const blocksBadge = (group: unknown) => {
  const n = num(obj(group).count);
  return n === null ? "" : `${n} ${n === 1 ? "block" : "blocks"}`;
};

/** The rows of the panel, in order, each with the data its section shows. */
export function sectionRows(context: ContextPreview | null): SectionRow[] {
  if (!context) return [];
  const a = obj(context.active_context);
  const stm = isObj(context.short_term_memory) ? context.short_term_memory : null;
  const identity = obj(a.genesis_identity);
  const anchors = num(obj(a.stats).total_anchors);
  const mode = modeLabel(a.settings);
  const totalBlocks = num(obj(a.chain).total_blocks);
  const badge = (v: unknown) => (v === undefined || v === null ? "" : String(text(v) ?? ""));
  const rows: SectionRow[] = [
    { type: "identity", title: "Identity", icon: "🪪", badge: "", data: a.genesis_identity },
    { type: "wisp_profile", title: `${text(identity.name) ?? "Wisp"}'s Profile`, icon: "🧬", badge: String(num(obj(a.wisp_profile).total_fields) ?? 0), data: a.wisp_profile },
    { type: "owner_info", title: "Owner Info", icon: "👤", badge: badge(obj(a.owner_info).total_fields), data: a.owner_info },
    { type: "stats", title: "Stats", icon: "📊", badge: anchors === null ? "" : `${anchors} anchor${anchors === 1 ? "" : "s"}`, data: a.stats },
    { type: "settings", title: "Settings", icon: "⚙️", badge: mode, data: { ...obj(a.settings), model_mode: mode } },
    { type: "skills", title: "Skills", icon: "🎯", badge: num(obj(obj(a.skills).totals).total_xp) === null ? "" : `${num(obj(obj(a.skills).totals).total_xp)} XP`, data: a.skills },
    { type: "relationships", title: "Relationships", icon: "🤝", badge: badge(obj(a.relationships).count), data: a.relationships },
  ];
  if (a.wallet !== undefined && a.wallet !== null) rows.push({ type: "financial", title: "Financial", icon: "💰", badge: balanceText(obj(a.wallet).balance_sats), data: a.wallet });
  rows.push(
    { type: "mood", title: "Mood", icon: "😊", badge: badge(obj(a.mood).current_mood), data: a.mood, disabled: !a.mood },
    { type: "health", title: "Health", icon: "❤️", badge: badge(obj(a.health).overall_status), data: a.health, disabled: !a.health },
    { type: "session", title: "Session", icon: "💬", badge: stm ? blocksBadge(stm.session) : "", data: { ...obj(a.session), blocks: stm?.session } },
  );
  if (stm) {
    rows.push(
      { type: "recalled", title: "Recalled", icon: "🔍", badge: blocksBadge(stm.semantic_recalls), data: stm.semantic_recalls },
      { type: "history", title: "History", icon: "📜", badge: blocksBadge(stm.recent_permanent), data: stm.recent_permanent },
    );
  }
  rows.push({ type: "chain", title: "Chain", icon: "⛓️", badge: totalBlocks === null ? "" : `${totalBlocks} ${totalBlocks === 1 ? "block" : "blocks"}`, data: a.chain });
  return rows;
}

/** The wisp's context preview as a list of sections; clicking one shows it in the detail pane. */
export function SystemStatePanel({
  context,
  loading,
  selected,
  onSelect,
}: {
  context: ContextPreview | null;
  loading: boolean;
  selected: SectionType | null;
  onSelect: (section: SelectedSection | null) => void;
}) {
  const [open, setOpen] = useState(false);
  if (!context) return loading ? <div className="text-sm text-tertiary">Loading context...</div> : null;
  const stm = obj(context.short_term_memory);
  const estimated = num(stm.estimated_tokens) ?? 0;
  const badge = estimated > 0 ? tokenBadge(estimated, num(stm.max_context_window)) : null;
  const rows = sectionRows(context);
  return (
    <div className="rounded-lg border border-glass-border" aria-label="System State">
      <button type="button" aria-expanded={open} className="flex w-full items-center justify-between px-3 py-2 text-sm font-semibold" onClick={() => setOpen((o) => !o)}>
        <span>
          {open ? "▼" : "▶"} System State
        </span>
        {badge && (
          <span title={badge.tooltip} data-level={badge.level} className={badge.level === "high" ? "text-red-400" : badge.level === "mid" ? "text-yellow-400" : "text-green-400"}>
            {badge.label}
          </span>
        )}
      </button>
      {open && (
        <ul className="border-t border-glass-border">
          {rows.map((row) => (
            <li key={row.type}>
              {row.type === "session" && <div className="px-3 pt-2 text-xs uppercase tracking-wide text-tertiary">memories</div>}
              <button
                type="button"
                disabled={row.disabled}
                aria-pressed={selected === row.type}
                className={`flex w-full items-center justify-between px-3 py-1.5 text-left text-sm ${selected === row.type ? "bg-accent-primary/15" : "hover:bg-white/5"} disabled:opacity-40`}
                onClick={() => (selected === row.type ? onSelect(null) : onSelect({ type: row.type, data: row.data, title: row.title, icon: row.icon }))}
              >
                <span>
                  {row.icon} {row.title}
                </span>
                <span className="text-xs text-tertiary">{row.badge}</span>
              </button>
            </li>
          ))}
        </ul>
      )}
    </div>
  );
}

// ---- the detail of a section ----

const Line = ({ label, children }: { label: string; children: ReactNode }) => (
  <div className="flex justify-between gap-3 py-0.5 text-sm">
    <span className="text-tertiary">{label}</span>
    <span className="break-all text-right">{children}</span>
  </div>
);
/** A voice by its engine and name; a voice of the user's library by the name it was given. */
function VoiceText({ voice }: { voice: unknown }) {
  return <>{voiceLabel(voice, voiceLibrary.use((v) => v.voiceLibrary))}</>;
}
const Empty = ({ children }: { children: ReactNode }) => <p className="text-sm text-tertiary">{children}</p>;
const Heading = ({ children }: { children: ReactNode }) => <h4 className="mt-3 text-sm font-semibold text-secondary">{children}</h4>;

function Group({ title, count, summary, children }: { title: string; count?: ReactNode; summary?: string; children: ReactNode }) {
  const [open, setOpen] = useState(false);
  return (
    <div className="mt-2">
      <button type="button" aria-expanded={open} className="text-sm font-semibold" onClick={() => setOpen((o) => !o)}>
        {open ? "▼" : "▶"} {title} {count !== undefined && <span className="text-xs text-tertiary">({count})</span>}
      </button>
      {!open && summary && <div className="ml-3 text-xs text-tertiary">{summary}</div>}
      {open && <div className="ml-3">{children}</div>}
    </div>
  );
}

export function SectionView({ section }: { section: SelectedSection }) {
  // The signed-in user's own entries are marked as theirs.
  const userId = session.use((s) => s.userId);
  const d = obj(section.data);
  return (
    <div aria-label="Section detail">
      <h3 className="mb-2 text-lg font-semibold text-primary">
        {section.icon} {section.title}
      </h3>
      {renderSection(section.type, d, userId)}
    </div>
  );
}

const OWNER_CATEGORIES: [string, string][] = [
  ["standard", "Basic Info"],
  ["physical", "Physical"],
  ["preferences", "Preferences"],
  ["people", "People"],
  ["dates", "Important Dates"],
  ["dynamic", "Other"],
];
const PROFILE_CATEGORIES: [string, string][] = [
  ["preferences", "Preferences"],
  ["traits", "Traits"],
  ["opinions", "Opinions"],
  ["goals", "Goals"],
  ["style", "Style"],
  ["interests", "Interests"],
  ["custom", "Custom"],
];

function byCategory(fields: Obj[], order: [string, string][], fallback: string, keepOthers: boolean) {
  const known = new Set(order.map(([k]) => k));
  const groups = new Map<string, Obj[]>();
  for (const f of fields) {
    let cat = text(f.category) ?? fallback;
    if (!known.has(cat)) {
      if (!keepOthers) continue;
      cat = fallback;
    }
    groups.set(cat, [...(groups.get(cat) ?? []), f]);
  }
  return order.filter(([k]) => groups.has(k)).map(([k, label]) => ({ key: k, label, fields: groups.get(k) ?? [] }));
}

function FieldList({ fields }: { fields: Obj[] }) {
  return (
    <>
      {fields.map((f, i) => (
        <Line key={i} label={spaced(text(f.key) ?? "")}>
          {text(f.value) ?? JSON.stringify(f.value)}
        </Line>
      ))}
    </>
  );
}

function renderSection(type: SectionType, d: Obj, userId: string | null): ReactNode {
  switch (type) {
    case "owner_info": {
      if (!((num(d.total_fields) ?? 0) > 0))
        return (
          <>
            <Empty>No owner info recorded yet.</Empty>
            <Empty>Chat with your Wisp and share personal details - they'll remember!</Empty>
          </>
        );
      const fields = list(d.fields ?? d.top_fields).map(obj);
      const priv = fields.filter((f) => f.sensitivity === "private" || f.sensitivity === "secret");
      const pub = fields.filter((f) => f.sensitivity === "public");
      const group = (title: string, count: number, fs: Obj[], empty: string) => (
        <Group title={title} count={`${count} fields`}>
          {fs.length === 0 ? (
            <Empty>{empty}</Empty>
          ) : (
            byCategory(fs, OWNER_CATEGORIES, "dynamic", true).map((g) => (
              <Group key={g.key} title={g.label} count={g.fields.length}>
                <FieldList fields={g.fields} />
              </Group>
            ))
          )}
        </Group>
      );
      return (
        <>
          {group("Private", (num(d.private_fields) ?? 0) + (num(d.secret_fields) ?? 0), priv, "No private fields stored yet")}
          {group("Public", num(d.public_fields) ?? 0, pub, "No public fields stored yet")}
        </>
      );
    }
    case "wisp_profile": {
      if (!((num(d.total_fields) ?? 0) > 0))
        return (
          <>
            <Empty>No profile data yet - this is where I store my self-identity!</Empty>
            <Empty>Available categories: {PROFILE_CATEGORIES.slice(0, 6).map(([, l]) => l).join(", ")}</Empty>
            <Empty>Ask me about my preferences - I'll save what I discover about myself!</Empty>
          </>
        );
      return byCategory(list(d.fields).map(obj), PROFILE_CATEGORIES, "custom", false).map((g) => (
        <Group key={g.key} title={g.label} count={g.fields.length}>
          <FieldList fields={g.fields} />
        </Group>
      ));
    }
    case "identity": {
      const tools = list(d.available_tools);
      return (
        <>
          <div className="text-lg font-semibold">{text(d.name)}</div>
          <div className="text-xs text-tertiary">Sovereign AI Entity</div>
          <Heading>Genesis Prompt:</Heading>
          <p className="whitespace-pre-wrap text-sm">{text(d.genesis_prompt)}</p>
          <Heading>Configuration</Heading>
          <Line label="Wisp ID">{text(d.wisp_id)}</Line>
          <Line label="AI Provider">{text(d.ai_provider) ?? "Unknown"}</Line>
          <Line label="AI Model">{text(d.ai_model)}</Line>
          <Line label="Voice">
            <VoiceText voice={d.voice_model} />
          </Line>
          {d.nft_category_id !== undefined && d.nft_category_id !== null && (
            <>
              <Heading>Network</Heading>
              <div className="text-sm text-green-400">NFT Minted</div>
              <Line label="Blockchain">{text(d.blockchain) ?? "Bitcoin Cash"}</Line>
              {d.wisp_wallet_address !== undefined && <Line label="Wisp Wallet">{text(d.wisp_wallet_address)}</Line>}
              <Line label="Category">{text(d.nft_category_id)}</Line>
              {d.mint_txid !== undefined && <Line label="Mint TX">{text(d.mint_txid)}</Line>}
            </>
          )}
          {tools.length > 0 && (
            <>
              <Heading>Tools ({tools.length} available)</Heading>
              <div className="flex flex-wrap gap-1">
                {tools.map((t, i) => (
                  <span key={i} className="rounded bg-white/5 px-2 text-xs">
                    {spaced(text(t) ?? "")}
                  </span>
                ))}
              </div>
            </>
          )}
        </>
      );
    }
    case "relationships": {
      const rels = list(d.top_relationships).map(obj);
      if (rels.length === 0) return <Empty>No relationships yet.</Empty>;
      return rels.map((r, i) => {
        const entity = text(r.entity_id) ?? text(r.name) ?? "";
        const kind = text(r.entity_type) ?? (/^[0-9a-f]{8}$/i.test(entity) ? "wisp" : "human");
        const name = text(r.name);
        const owner = userId !== null && (entity === userId || name === userId);
        const trustRaw = num(r.trust_level) ?? 0;
        const trust = Math.min(100, Math.round(trustRaw > 1 ? trustRaw : trustRaw * 100));
        const marks: Record<string, string> = { connected: "🔗", friend: "🙂", close_friend: "😊", best_friend: "💖", blocked: "🚫" };
        return (
          <div key={i} className="border-b border-glass-border py-1 text-sm">
            <div className="font-semibold">
              {kind === "wisp" ? (name && name !== entity ? `${name} (${entity})` : entity) : entity}
              {kind !== "wisp" && <span className="ml-1 text-xs text-tertiary">{owner ? "(owner)" : "(human)"}</span>}
            </div>
            <div>
              {marks[text(r.status) ?? ""] ?? ""} {text(r.status)}
            </div>
            <div className={trust >= 80 ? "text-green-400" : trust >= 60 ? "text-yellow-400" : "text-red-400"}>Trust: {trust}%</div>
            <div>Interactions: {num(r.interaction_count) ?? 0}</div>
          </div>
        );
      });
    }
    case "skills": {
      const totals = obj(d.totals);
      const cats = list(d.categories).map(obj);
      if (cats.length === 0 && totals.total_xp === undefined) return <Empty>No skills recorded yet.</Empty>;
      return (
        <>
          <Line label="Total XP: ">{num(totals.total_xp) ?? 0}</Line>
          <Line label="Unlocked: ">{num(totals.unlocked_skills) ?? 0}</Line>
          <Line label="Categories: ">{num(totals.categories) ?? 0}</Line>
          {cats.map((c, i) => {
            const skills = list(c.skills)
              .map(obj)
              .map((s) => ({ s, name: skillName(text(s.skill_id) ?? text(s.id)), xp: num(s.xp) ?? 0 }));
            const mark = skillCategoryMark(c.category_id);
            const name = text(c.category_name) ?? titleWords(text(c.category_id) ?? "");
            return (
              <Group key={i} title={`${mark ? `${mark} ` : ""}${name} (${skills.length} skills) ${formatXP(num(c.total_xp) ?? 0)} XP`} summary={skillsWithXpSummary(skills)}>
                {skills.map(({ s, name, xp }, j) => (
                  <div key={j} className="text-sm" data-system-skill={text(s.skill_id) ?? text(s.id)}>
                    {skillTierMark(s.tier)} {name} {text(s.tool_unlock) && <span title={`Unlocks: ${text(s.tool_unlock)}`}>🔧</span>} {!s.unlocked && "🔒"} Lv {num(s.level) ?? 0} {formatXP(xp)} XP
                  </div>
                ))}
                {skills.length === 0 && <Empty>No skills.</Empty>}
              </Group>
            );
          })}
        </>
      );
    }
    case "financial":
      return (
        <>
          <Line label="P2SH Address:">{text(d.p2sh_address)}</Line>
          <Line label="Balance:">{((num(d.balance_sats) ?? 0) / 1e8).toString()} BCH</Line>
          <Heading>Recent Transactions:</Heading>
          {list(d.recent_transactions).map((t, i) => {
            const tx = obj(t);
            const received = tx.type === "received" || tx.direction === "received" || (num(tx.amount_sats) ?? 0) > 0;
            return (
              <div key={i} className="text-sm">
                {received ? "↓ Received +" : "↑ Sent -"}
                {Math.abs(num(tx.amount_sats) ?? 0) / 1e8} BCH
              </div>
            );
          })}
        </>
      );
    case "recalled": {
      const blocks = list(d.blocks).map(obj);
      if (blocks.length === 0) return <Empty>No relevant memories recalled.</Empty>;
      return blocks.map((b, i) => {
        const p = matchPercent(num(b.relevance_score) ?? 0);
        return (
          <div key={i} className="border-b border-glass-border py-1 text-sm">
            {text(b.block_type)} #{num(b.block_number)} <span className={p >= 80 ? "text-green-400" : p >= 60 ? "text-yellow-400" : "text-tertiary"}>{p}% match</span>
            <p className="text-tertiary">{text(b.preview)}</p>
          </div>
        );
      });
    }
    case "history":
    case "session": {
      const blocks = list(type === "session" ? obj(d.blocks).blocks : d.blocks).map(obj);
      if (blocks.length === 0) return <Empty>{type === "session" ? "No session blocks yet." : "No recent permanent blocks."}</Empty>;
      return blocks.map((b, i) => (
        <div key={i} className="border-b border-glass-border py-1 text-sm">
          {text(b.block_type)} #{num(b.block_number)}
          <p className="text-tertiary">{text(b.preview)}</p>
        </div>
      ));
    }
    case "stats": {
      const switches = obj(d.model_switches);
      const sw = (k: string) => num(switches[k]) ?? 0;
      const byModel = Object.entries(obj(d.tokens_by_model));
      const byTool = Object.entries(obj(d.api_calls_by_tool));
      return (
        <>
          <Line label="Total Tokens">{(num(d.total_tokens) ?? 0).toLocaleString()}</Line>
          <Line label="Total Cost">${(num(d.total_cost) ?? 0).toFixed(4)}</Line>
          <Line label="Total Anchors">{num(d.total_anchors) ?? 0}</Line>
          <Heading>Model Switches</Heading>
          <Line label="🔄 Revolver">{sw("revolver")}</Line>
          <Line label="🤖 Autonomous">{sw("autonomous")}</Line>
          <Line label="👆 Manual">{sw("manual")}</Line>
          <Line label="📊 Total">{sw("revolver") + sw("autonomous") + sw("manual")}</Line>
          {byModel.length > 0 && (
            <>
              <Heading>Tokens by Model</Heading>
              {byModel.map(([m, n]) => (
                <Line key={m} label={m}>
                  {(num(n) ?? 0).toLocaleString()}
                </Line>
              ))}
            </>
          )}
          {byTool.length > 0 && (
            <>
              <Heading>API Calls by Tool</Heading>
              {byTool.map(([t, n]) => (
                <Line key={t} label={spaced(t)}>
                  {num(n) ?? 0}
                </Line>
              ))}
            </>
          )}
          <BlockCounts counts={d.block_counts} />
          {d.first_interaction !== undefined && <Line label="First Interaction">{dateText(d.first_interaction, "")}</Line>}
          {d.last_interaction !== undefined && <Line label="Last Interaction">{dateText(d.last_interaction, "")}</Line>}
        </>
      );
    }
    case "settings":
      return <SettingsView d={d} />;
    case "mood": {
      const marks: Record<string, string> = { happy: "😊", excited: "🤩", neutral: "😐", curious: "🤔", tired: "😴", stressed: "😰", sad: "😢", angry: "😠" };
      const mood = text(d.current_mood);
      const bar = (label: string, v: unknown) => (
        <div className="text-sm">
          {label} {num(v) ?? 0}/10
          <div className="h-1.5 rounded bg-white/10">
            <div className="h-1.5 rounded bg-accent-primary" style={{ width: `${Math.min(100, (num(v) ?? 0) * 10)}%` }} />
          </div>
        </div>
      );
      return (
        <>
          <div className="text-2xl">{marks[mood ?? ""] ?? marks.neutral}</div>
          <div>{mood ?? "Neutral"}</div>
          {bar("Energy Level", d.energy_level)}
          {bar("Stress Level", d.stress_level)}
          {d.last_update !== undefined && <div className="text-xs text-tertiary">Last updated: {dateText(d.last_update, "")}</div>}
        </>
      );
    }
    case "health": {
      const status = text(d.overall_status) ?? "Unknown";
      const issues = list(d.issues);
      return (
        <>
          <div className={status === "healthy" ? "text-green-400" : "text-yellow-400"}>
            {status === "healthy" ? "✅" : "⚠️"} {status}
          </div>
          <Line label="Integrity Verified">{d.integrity_verified ? "Verified" : "Not Verified"}</Line>
          {issues.length > 0 && (
            <>
              <Heading>Issues</Heading>
              <ul className="ml-5 list-disc text-sm">
                {issues.map((x, i) => (
                  <li key={i}>{text(x) ?? JSON.stringify(x)}</li>
                ))}
              </ul>
            </>
          )}
          {d.last_check !== undefined && <div className="text-xs text-tertiary">Last checked: {dateText(d.last_check, "")}</div>}
        </>
      );
    }
    case "chain":
      return (
        <>
          <Line label="Total">{num(d.total_blocks) ?? 0}</Line>
          <Line label="Permanent">{num(d.permanent_blocks) ?? 0}</Line>
          <Line label="Session">{num(d.session_blocks) ?? 0}</Line>
          <Line label="Genesis Hash">
            <span className="font-mono text-xs">{text(d.genesis_hash)}</span>
          </Line>
          <Line label="Latest Block Hash">
            <span className="font-mono text-xs">{text(d.latest_block_hash)}</span>
          </Line>
          {d.last_anchor_block !== undefined && d.last_anchor_block !== null && <Line label="Last Anchor Block">#{text(d.last_anchor_block)}</Line>}
          <BlockCounts counts={d.block_counts} title="Block Types" />
        </>
      );
  }
}

function BlockCounts({ counts, title = "Block Counts" }: { counts: unknown; title?: string }) {
  const c = obj(counts);
  const shown = ["GENESIS", "MESSAGE", "ACTION", "SUMMARY", "GAME"].filter((t) => (num(c[t]) ?? 0) > 0);
  if (shown.length === 0) return null;
  return (
    <>
      <Heading>{title}</Heading>
      {shown.map((t) => (
        <div key={t} className="text-sm">
          {t}: {num(c[t])}
        </div>
      ))}
    </>
  );
}

const PROVIDERS: [string, string][] = [
  ["openai", "OpenAI"],
  ["anthropic", "Anthropic"],
  ["google", "Google"],
  ["venice", "Venice"],
  ["deepseek", "DeepSeek"],
  ["xai", "xAI"],
  ["perplexity", "Perplexity"],
  ["openrouter", "OpenRouter"],
  ["ollama", "Ollama"],
  ["nanogpt", "NanoGPT"],
];

/** A model pool grouped by provider, without empty entries and bare sizes such as "7b". */
export function poolGroups(pool: unknown): { provider: string; models: string[] }[] {
  const groups = new Map<string, string[]>();
  for (const entry of list(pool)) {
    if (typeof entry !== "string" || !entry.trim() || /^\d+(\.\d+)?b$/i.test(entry.trim())) continue;
    const colon = entry.indexOf(":");
    const prefix = colon > 0 ? entry.slice(0, colon).toLowerCase() : "";
    const known = PROVIDERS.find(([k]) => k === prefix);
    const label = known ? known[1] : "Other";
    const model = known ? entry.slice(colon + 1) : entry;
    groups.set(label, [...(groups.get(label) ?? []), modelDisplayName(model)]);
  }
  return [...PROVIDERS.map(([, l]) => l), "Other"].filter((l) => groups.has(l)).map((l) => ({ provider: l, models: groups.get(l) ?? [] }));
}

const WAVEFORMS = ["Classic Bars", "Symmetric Bars", "Smooth Waveform", "Radial Spectrum", "Dot Matrix", "Polygon Morph", "Water Ripples", "Spectrum Rings", "VU Meters", "Avatar Glow", "Avatar Spectrum", "Avatar Cosmic"];

function SettingsView({ d }: { d: Obj }) {
  const mode = text(d.model_mode) ?? "Manual";
  const banner = mode === "Revolver" ? "Revolver Mode" : mode === "Autonomous" ? "Autonomous" : "Manual Mode";
  const pool = mode === "Revolver" ? d.revolver_mode_pool : mode === "Autonomous" ? d.autonomous_mode_pool : null;
  const groups = poolGroups(pool);
  const viz = obj(d.visualizer);
  const style = num(viz.waveform_style);
  const enabled = (v: unknown) => (v ? "Enabled" : "Disabled");
  return (
    <>
      <div className="rounded bg-accent-primary/10 px-3 py-2 font-semibold">
        {banner}
        {banner === "Manual Mode" && d.model_locked_to !== undefined && d.model_locked_to !== null && (
          <div className="text-sm font-normal">Locked to: {modelDisplayName(text(d.model_locked_to) ?? "")}</div>
        )}
      </div>
      {(mode === "Revolver" || mode === "Autonomous") && (
        <>
          <Heading>Model Pool</Heading>
          {groups.length === 0 ? (
            <Empty>{mode === "Revolver" ? "All available models (no restrictions)" : "All available models (Wisp decides)"}</Empty>
          ) : (
            groups.map((g) => (
              <div key={g.provider} className="text-sm">
                <span className="font-semibold">{g.provider}</span>: {g.models.join(", ")}
              </div>
            ))
          )}
        </>
      )}
      <Heading>Memory &amp; Anchoring</Heading>
      <Line label="Individual Chat · Auto-Anchor">{enabled(d.individual_auto_anchor_enabled)}</Line>
      {Boolean(d.individual_auto_anchor_enabled) && <Line label="Threshold">{num(d.individual_auto_anchor_threshold) ?? ""} messages</Line>}
      <Line label="Group Chat · Auto-Anchor">{enabled(d.group_auto_anchor_enabled)}</Line>
      {Boolean(d.group_auto_anchor_enabled) && <Line label="Threshold">{num(d.group_auto_anchor_threshold) ?? ""} messages</Line>}
      <Heading>Voice &amp; Interface</Heading>
      <Line label="TTS">{enabled(d.tts_enabled)}</Line>
      {Boolean(d.voice_model) && (
        <Line label="Voice Model">
          <VoiceText voice={d.voice_model} />
        </Line>
      )}
      <Line label="Visualizer">{enabled(viz.enabled)}</Line>
      {Boolean(viz.enabled) && (
        <>
          <Line label="Waveform Style">{style !== null && WAVEFORMS[style - 1] ? WAVEFORMS[style - 1] : `Style ${style ?? ""}`}</Line>
          <Line label="Color Theme">{typeof viz.color_theme === "string" ? viz.color_theme.replace(/-/g, " ") : "Wisp Color"}</Line>
          <Line label="Sensitivity">{num(viz.sensitivity) ?? 50}%</Line>
          <Line label="Smoothness">{text(viz.animation_smoothness) ?? "Medium"}</Line>
          <Line label="Frequency Range">{num(viz.frequency_range) ?? 20}%</Line>
          {(num(viz.audio_offset_ms) ?? 0) !== 0 && <Line label="Audio Offset">{num(viz.audio_offset_ms)}ms</Line>}
          <Line label="Output Monitor">{(num(viz.output_monitor) ?? 0) === 0 ? "Primary" : `Monitor ${num(viz.output_monitor)}`}</Line>
        </>
      )}
    </>
  );
}

