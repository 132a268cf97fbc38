import { useEffect, useState, type ReactNode } from "react";
import { copyToClipboard } from "../shared/copyToClipboard";
import type { Wisp } from "../shared/records";
import { BlockContentViewer } from "./BlockContentViewer";
import { dateText, isObj, json, list, num, obj, signed, skillName, spaced, text, tokenCost, type Obj } from "./format";

function copy(value: string) {
  copyToClipboard(value).catch((err) => console.error("Failed to copy:", err));
}

function CopyButton({ value }: { value: string }) {
  return (
    <button type="button" className="ml-2 rounded border border-glass-border px-2 text-xs text-accent-secondary hover:bg-white/5" onClick={() => copy(value)}>
      Copy
    </button>
  );
}

/** A section with a header that opens and closes it; `open` is owned by the pane. */
function Section({ title, badge, open, onToggle, children }: { title: string; badge?: ReactNode; open: boolean; onToggle: () => void; children: ReactNode }) {
  return (
    <div className="rounded-lg border border-glass-border">
      <button type="button" aria-expanded={open} className="flex w-full items-center justify-between px-3 py-2 text-left text-sm font-semibold" onClick={onToggle}>
        <span>
          {open ? "▼" : "▶"} {title}
        </span>
        {badge !== undefined && <span className="rounded bg-white/10 px-2 text-xs">{badge}</span>}
      </button>
      {open && <div className="border-t border-glass-border px-3 py-2">{children}</div>}
    </div>
  );
}

const Mono = ({ children }: { children: ReactNode }) => <span className="break-all font-mono text-xs">{children}</span>;

function Field({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="py-0.5 text-sm">
      <span className="mr-2 text-tertiary">{label}</span>
      {children}
    </div>
  );
}

export interface BlockRecord {
  block_number: number;
  block_type: string;
  timestamp?: unknown;
  content?: unknown;
  [member: string]: unknown;
}

type Part = "crypto" | "tokens" | "relations" | "skills" | "content";
const RESET: Record<Part, boolean> = { crypto: false, tokens: false, relations: false, skills: false, content: true };

/** The picked block: header, cryptographic data, tokens and cost, relationship changes, a summary's evaluations and its content. */
export function BlockDetail({ block, content, wisps }: { block: BlockRecord; content: unknown; wisps: Wisp[] }) {
  const [open, setOpen] = useState(RESET);
  // Kept across blocks: a reader comparing summaries keeps them open.
  const [selfEvalOpen, setSelfEvalOpen] = useState(false);
  const [summaryRelOpen, setSummaryRelOpen] = useState(false);
  useEffect(() => setOpen(RESET), [block.block_number]);
  const toggle = (p: Part) => setOpen((o) => ({ ...o, [p]: !o[p] }));
  const c = obj(content);
  const isSummary = block.block_type === "SUMMARY";

  return (
    <div className="flex flex-col gap-3" aria-label="Block detail">
      <div>
        <h3 className="text-lg font-semibold text-primary">
          Block #{block.block_number} <span className="ml-2 rounded bg-accent-primary/20 px-2 text-sm">{block.block_type}</span>
        </h3>
        <Field label="Timestamp:">{dateText(block.timestamp, "")}</Field>
        <Field label="Creator:">{text(block.creator) ?? ""}</Field>
        <Field label="Encrypted:">{block.encrypted ? "🔒 Yes" : "🔓 No"}</Field>
      </div>
      <Section title="Cryptographic Data" open={open.crypto} onToggle={() => toggle("crypto")}>
        <Crypto block={block} content={c} />
      </Section>
      {(num(block.input_tokens) || num(block.output_tokens) || num(block.total_tokens)) ? (
        <Section title="Token Usage & Cost" open={open.tokens} onToggle={() => toggle("tokens")}>
          <Tokens block={block} />
        </Section>
      ) : null}
      {isObj(block.relationship_updates) && Object.keys(block.relationship_updates).length > 0 && (
        <Section title="Relationship Progression" badge={Object.keys(block.relationship_updates).length} open={open.relations} onToggle={() => toggle("relations")}>
          <RelationshipUpdates updates={block.relationship_updates} wisps={wisps} />
        </Section>
      )}
      {isSummary && isObj(c.self_evaluation) && (
        <Section title="Self Evaluation" open={selfEvalOpen} onToggle={() => setSelfEvalOpen((o) => !o)}>
          <SelfEvaluation e={c.self_evaluation} />
        </Section>
      )}
      {isSummary && list(c.skill_detections).length > 0 && (
        <Section
          title="Skills Progression"
          badge={`(+${list(c.skill_detections).reduce<number>((sum, d) => sum + (num(obj(d).xp_amount) ?? 0), 0)} XP)`}
          open={open.skills}
          onToggle={() => toggle("skills")}
        >
          <Skills detections={list(c.skill_detections)} />
        </Section>
      )}
      {isSummary && isObj(c.relationships_affected) && Object.keys(c.relationships_affected).length > 0 && (
        <Section
          title="Relationship Progression"
          badge={`(${Object.keys(c.relationships_affected).length} evaluated)`}
          open={summaryRelOpen}
          onToggle={() => setSummaryRelOpen((o) => !o)}
        >
          <RelationshipsAffected affected={c.relationships_affected} traitChanges={obj(c.trait_changes)} />
        </Section>
      )}
      <Section title="Block Content" open={open.content} onToggle={() => toggle("content")}>
        <BlockContentViewer blockType={block.block_type} content={content} />
      </Section>
    </div>
  );
}

function Crypto({ block, content }: { block: BlockRecord; content: Obj }) {
  const hash = text(block.block_hash) ?? "";
  const prev = text(block.previous_hash) ?? "";
  const signature = text(block.signature);
  const merkle = text(block.merkle_root);
  const participants = list(block.participant_signatures);
  const contentSigs = isObj(content.participant_signatures) ? Object.entries(content.participant_signatures) : [];
  return (
    <div className="flex flex-col gap-1">
      <Field label="Block Hash:">
        <Mono>{hash}</Mono>
        <CopyButton value={hash} />
      </Field>
      <Field label="Previous Hash:">
        <Mono>{prev}</Mono>
        <CopyButton value={prev} />
      </Field>
      <Field label="Signature:">
        <Mono>{signature ?? "N/A"}</Mono>
        {signature && signature !== "N/A" && <CopyButton value={signature} />}
      </Field>
      {merkle && merkle !== "N/A" && (
        <Field label="Merkle Root:">
          <Mono>{merkle}</Mono>
          <CopyButton value={merkle} />
        </Field>
      )}
      {participants.length > 0 && (
        <div>
          <div className="text-sm font-semibold">Participant Signatures ({participants.length}):</div>
          {text(block.content_hash) && (
            <Field label="Content Hash (signed by all):">
              <Mono>{text(block.content_hash)}</Mono>
              <CopyButton value={text(block.content_hash) ?? ""} />
            </Field>
          )}
          {participants.map((p, i) => {
            const s = obj(p);
            const sig = text(s.signature) ?? "";
            return (
              <div key={i} className="ml-2 border-l border-glass-border pl-2">
                <div className="text-sm">Wisp: {text(s.wisp_id)} ✓ Verified</div>
                <Field label="Public Key:">
                  <Mono>{(text(s.public_key) ?? "").slice(0, 40)}...</Mono>
                </Field>
                <Field label="Signature:">
                  <Mono>{sig.slice(0, 60)}...</Mono>
                  <CopyButton value={sig} />
                </Field>
              </div>
            );
          })}
        </div>
      )}
      {contentSigs.length > 0 && (
        <div>
          <div className="text-sm font-semibold">Participant Signatures ({contentSigs.length}):</div>
          {contentSigs.map(([key, value]) => (
            <div key={key} className="text-sm">
              <Mono>{key.slice(0, 12)}...</Mono> <Mono>{String(text(value) ?? json(value)).slice(0, 60)}...</Mono>
              <CopyButton value={text(value) ?? json(value)} />
            </div>
          ))}
        </div>
      )}
    </div>
  );
}

function Tokens({ block }: { block: BlockRecord }) {
  const cost = tokenCost(block.model_used, block.input_tokens, block.output_tokens);
  const n = (v: unknown) => (num(v) ?? 0).toLocaleString();
  return (
    <div>
      {block.model_used !== undefined && <Field label="Model Used:">{text(block.model_used)}</Field>}
      {block.input_tokens !== undefined && <Field label="Input Tokens:">{n(block.input_tokens)}</Field>}
      {block.output_tokens !== undefined && <Field label="Output Tokens:">{n(block.output_tokens)}</Field>}
      {block.total_tokens !== undefined && <Field label="Total Tokens:">{n(block.total_tokens)}</Field>}
      {cost && (
        <>
          <Field label="Estimated Cost (USD):">${cost.usd}</Field>
          <Field label="Estimated Cost (BCH):">{cost.bch} BCH</Field>
        </>
      )}
    </div>
  );
}

const SENTIMENT: Record<string, string> = { positive: "😊", negative: "😞", significant: "⭐" };

function RelationshipUpdates({ updates, wisps }: { updates: Obj; wisps: Wisp[] }) {
  return (
    <div className="flex flex-col gap-2 text-sm">
      {Object.entries(updates).map(([id, value]) => {
        const u = obj(value);
        const name = wisps.find((w) => w.wisp_id === id)?.name;
        const delta = (label: string, v: unknown, plus = true) => {
          const n = num(v);
          return n ? <Field label={label}>{plus ? signed(n) : `+${n}`}</Field> : null;
        };
        const trust = obj(u.trust_updates);
        const shared = isObj(u.shared_experience) ? u.shared_experience : null;
        return (
          <div key={id} className="border-l border-glass-border pl-2">
            <div className="font-semibold">
              {name ?? id}
              {name && <span className="ml-1 text-xs text-tertiary">({id.slice(0, 8)}...)</span>}
            </div>
            {delta("Messages Sent:", u.messages_sent_delta)}
            {delta("Messages Received:", u.messages_received_delta)}
            {delta("Collaborations:", u.collaborations_delta)}
            {delta("✓ Successful:", u.successful_collaborations_delta, false)}
            {delta("✗ Failed:", u.failed_collaborations_delta, false)}
            {Object.keys(trust).length > 0 && (
              <div>
                Trust Changes:
                {Object.entries(trust).map(([k, v]) => (
                  <span key={k} className="ml-2">
                    {k}: {typeof v === "number" ? signed(v, 1) : text(v)}
                  </span>
                ))}
              </div>
            )}
            {shared && (
              <div>
                Shared Experience: {SENTIMENT[text(shared.sentiment) ?? ""] ?? "💭"} {text(shared.event)}
                {shared.details !== undefined && <pre className="ml-4 text-xs">{json(shared.details)}</pre>}
              </div>
            )}
            {u.interaction_timestamp !== undefined && <Field label="Last Interaction:">{dateText(u.interaction_timestamp, "")}</Field>}
          </div>
        );
      })}
    </div>
  );
}

const level = (v: number) => (v >= 80 ? "bg-green-500" : v >= 60 ? "bg-yellow-500" : "bg-red-500");
const Bar = ({ value }: { value: number }) => (
  <div className="h-1.5 w-full rounded bg-white/10">
    <div className={`h-1.5 rounded ${level(value)}`} style={{ width: `${Math.max(0, Math.min(100, value))}%` }} />
  </div>
);

function SelfEvaluation({ e }: { e: Obj }) {
  const metrics = Object.entries(obj(e.metrics));
  const overall = metrics.length ? metrics.reduce((s, [, v]) => s + (num(v) ?? 0), 0) / metrics.length : 0;
  const items = (label: string, v: unknown) =>
    list(v).length > 0 && (
      <div>
        {label}
        <ul className="ml-5 list-disc">
          {list(v).map((x, i) => (
            <li key={i}>{text(x) ?? json(x)}</li>
          ))}
        </ul>
      </div>
    );
  return (
    <div className="flex flex-col gap-2 text-sm">
      {e.evaluation_summary !== undefined && (
        <div>
          Summary <q>{text(e.evaluation_summary)}</q>
        </div>
      )}
      <div>
        Overall Score {overall.toFixed(1)}
        <Bar value={overall} />
      </div>
      <div>
        Performance Metrics
        {metrics.map(([name, v]) => (
          <div key={name}>
            {spaced(name)} {(num(v) ?? 0).toFixed(0)}
            <Bar value={num(v) ?? 0} />
          </div>
        ))}
      </div>
      {items("Strengths", e.strengths)}
      {items("Areas for Improvement", e.areas_for_improvement)}
      {e.reasoning !== undefined && <div>Reasoning: {text(e.reasoning)}</div>}
    </div>
  );
}

function Skills({ detections }: { detections: unknown[] }) {
  const groups = new Map<string, Obj[]>();
  for (const d of detections) {
    const o = obj(d);
    const id = text(o.skill_id) ?? "unknown";
    groups.set(id, [...(groups.get(id) ?? []), o]);
  }
  const cut = (v: unknown) => `${(text(v) ?? "").slice(0, 50)}...`;
  return (
    <div className="flex flex-col gap-2 text-sm">
      {[...groups].map(([id, ds]) => (
        <div key={id}>
          <div className="font-semibold">
            {skillName(id)} +{ds.reduce((s, d) => s + (num(d.xp_amount) ?? 0), 0)} XP
          </div>
          {ds.map((d, i) => {
            const t = obj(d.tool_details);
            return (
              <div key={i} className="ml-3">
                <div>
                  🔧 {text(d.tool_used) ?? "Unknown tool"} +{num(d.xp_amount) ?? 0} XP
                </div>
                {d.evidence !== undefined && <div className="text-tertiary">{text(d.evidence)}</div>}
                {t.query !== undefined && <div>Query: "{cut(t.query)}"</div>}
                {t.url !== undefined && <div>URL: {cut(t.url)}</div>}
                {t.prompt !== undefined && <div>Prompt: "{cut(t.prompt)}"</div>}
                {t.topic !== undefined && <div>Topic: {text(t.topic)}</div>}
              </div>
            );
          })}
        </div>
      ))}
    </div>
  );
}

function RelationshipsAffected({ affected, traitChanges }: { affected: Obj; traitChanges: Obj }) {
  return (
    <div className="flex flex-col gap-2 text-sm">
      {Object.entries(affected).map(([id, value]) => {
        const r = obj(value);
        const moments = list(r.key_moments);
        const traits = obj(traitChanges[id] ?? obj(r.trait_changes)[id]);
        const names = (k: string) => list(traits[k]).map((t) => text(t) ?? json(t));
        return (
          <div key={id} className="border-l border-glass-border pl-2">
            <div className="font-semibold">
              {id} <span className="text-tertiary">{num(r.message_count) ?? 0} messages</span>
            </div>
            {r.evaluation_summary !== undefined && <q>{text(r.evaluation_summary)}</q>}
            <div>
              {Object.entries(obj(r.deltas)).map(([k, v]) => (
                <span key={k} className="mr-2">
                  {k}: {typeof v === "number" ? signed(v, 1) : text(v)}
                </span>
              ))}
            </div>
            <details>
              <summary>View AI Reasoning</summary>
              {text(r.reasoning)}
            </details>
            <details>
              <summary>Key Moments ({moments.length})</summary>
              <ul>
                {moments.map((m, i) => (
                  <li key={i}>{text(m) ?? json(m)}</li>
                ))}
              </ul>
            </details>
            {["assigned", "strengthened", "weakened", "removed"].some((k) => names(k).length > 0) && (
              <div>
                🧬 Trait Changes
                {names("assigned").map((t) => (
                  <div key={`a${t}`}>+{t} (NEW)</div>
                ))}
                {names("strengthened").map((t) => (
                  <div key={`s${t}`}>↑{t}</div>
                ))}
                {names("weakened").map((t) => (
                  <div key={`w${t}`}>↓{t}</div>
                ))}
                {names("removed").map((t) => (
                  <div key={`r${t}`} className="line-through">
                    {t}
                  </div>
                ))}
              </div>
            )}
          </div>
        );
      })}
    </div>
  );
}
