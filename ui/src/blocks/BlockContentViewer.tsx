import { Component, useState, type ReactNode } from "react";
import { modelDisplayName } from "../shared/modelDisplayName";
import { openUrl } from "../shell/os/opener";
import { PUBLIC_IPFS_GATEWAY } from "../shell/settings";
import { convertFileSrc } from "../shell/os/fs";
import {
  covers,
  dateText,
  duration,
  firstUnderscoreSpaced,
  genesisVoice,
  isObj,
  json,
  list,
  num,
  obj,
  text,
  type Obj,
} from "./format";
import { voiceLibrary } from "../shell/wispServices";

const Pre = ({ children }: { children: ReactNode }) => (
  <pre className="max-h-96 overflow-auto whitespace-pre-wrap break-words rounded bg-black/30 p-2 font-mono text-xs text-secondary">{children}</pre>
);
const Label = ({ children }: { children: ReactNode }) => <div className="text-xs font-semibold uppercase tracking-wide text-tertiary">{children}</div>;
const Fold = ({ summary, children }: { summary: string; children: ReactNode }) => (
  <details className="mt-2">
    <summary className="cursor-pointer text-sm text-accent-secondary">{summary}</summary>
    {children}
  </details>
);

const GENESIS_TOOLS: [string, string][] = [
  ["get_system_state", "Get System State"],
  ["update_system_state", "Update System State"],
  ["get_skill_tree", "Skill Tree"],
  ["recall_similar", "Recall Similar"],
  ["store_knowledge", "Store Knowledge"],
  ["switch_model", "Switch Model"],
  ["play_game", "Play Game"],
  ["send_bch", "Send BCH"],
  ["get_relationship_context", "Relationship Context"],
  ["verify_chain_integrity", "Verify Chain"],
  ["develop_code", "Develop Code"],
  ["web_search", "Web Search"],
  ["browse_url", "Browse URL"],
  ["generate_image", "Generate Image"],
  ["describe_my_avatar", "Describe Avatar"],
  ["recall", "Memory Recall"],
  ["process_document", "Process Document"],
];

/** Renders a block's content by its type; a failure while rendering stays inside the viewer. */
export function BlockContentViewer({ blockType, content }: { blockType: string; content: unknown }) {
  return (
    <ViewerBoundary content={content}>
      <Content blockType={blockType} content={content} />
    </ViewerBoundary>
  );
}

class ViewerBoundary extends Component<{ content: unknown; children: ReactNode }, { error: Error | null }> {
  state = { error: null as Error | null };
  static getDerivedStateFromError(error: Error) {
    return { error };
  }
  componentDidCatch(error: Error) {
    console.error("BlockContentViewer rendering error:", error);
  }
  componentDidUpdate(prev: { content: unknown }) {
    if (prev.content !== this.props.content && this.state.error) this.setState({ error: null });
  }
  render() {
    if (!this.state.error) return this.props.children;
    return (
      <div>
        <div className="font-semibold text-red-400">❌ Rendering Error</div>
        <p className="text-sm">Failed to render block content: {this.state.error.message}</p>
        <Fold summary="Show raw content">
          <Pre>{json(this.props.content)}</Pre>
        </Fold>
      </div>
    );
  }
}

function Content({ blockType, content }: { blockType: string; content: unknown }) {
  if (content === null || content === undefined || (isObj(content) && Object.keys(content).length === 0)) {
    return (
      <div>
        <div className="font-semibold text-yellow-400">⚠️ No Content Available</div>
        <p className="text-sm text-secondary">This block appears to be empty or failed to load. Content: {json(content ?? null)}</p>
      </div>
    );
  }
  if (!isObj(content)) {
    if (blockType === "ACTION") return <InvalidAction content={content} />;
    return <Pre>{json(content)}</Pre>;
  }
  if ("ciphertext" in content && "nonce" in content) {
    return (
      <div>
        <div className="font-semibold text-yellow-400">🔒 Content Still Encrypted</div>
        <p className="text-sm">This block's content is encrypted and could not be decrypted. This may be due to:</p>
        <ul className="ml-5 list-disc text-sm">
          <li>Incorrect password provided</li>
          <li>Decryption failed on the backend</li>
          <li>Missing master key</li>
        </ul>
        <Fold summary="Show encrypted data">
          <Pre>{json(content)}</Pre>
        </Fold>
      </div>
    );
  }
  if ("error" in content && content.error !== undefined && content.error !== null) {
    return (
      <div>
        <div className="font-semibold text-red-400">❌ Decryption Error</div>
        <p className="text-sm">{text(content.error) ?? json(content.error)}</p>
      </div>
    );
  }
  switch (blockType) {
    case "MESSAGE":
      return <MessageView c={content} />;
    case "THOUGHT":
      return <ThoughtView c={content} />;
    case "ACTION":
      return <ActionView c={content} />;
    case "OBSERVATION":
      return <ObservationView c={content} />;
    case "DECISION":
      return <DecisionView c={content} />;
    case "GENESIS":
      return <GenesisView c={content} />;
    case "SUMMARY":
      return <SummaryView c={content} />;
    case "GAME":
      return <GameView c={content} />;
    case "LEARNING":
      return <LearningView c={content} />;
    default:
      return <Pre>{json(content)}</Pre>;
  }
}

/** A member shown as text; objects as JSON, so a wrong type never breaks the view. */
function show(v: unknown): string {
  if (v === undefined || v === null) return "";
  return typeof v === "string" ? v : typeof v === "number" || typeof v === "boolean" ? String(v) : json(v);
}
const first = (...vs: unknown[]) => vs.find((v) => v !== undefined && v !== null && v !== "");

function MessageView({ c }: { c: Obj }) {
  const body = first(c.message_body, c.user_message, c.message);
  const reply = first(c.response, c.wisp_response);
  return (
    <div className="flex flex-col gap-2 text-sm">
      {body !== undefined && (
        <div>
          <Label>{c.message_type === "human_to_wisp" ? "User" : "Message"}</Label>
          <p className="whitespace-pre-wrap">{show(body)}</p>
        </div>
      )}
      {reply !== undefined && (
        <div>
          <Label>Wisp</Label>
          <p className="whitespace-pre-wrap">{show(reply)}</p>
        </div>
      )}
      {c.message_type !== undefined && c.message_type !== null && (
        <div className="text-xs text-tertiary">
          Type: {show(c.message_type)}
          {c.conversation_id !== undefined && c.conversation_id !== null && ` | Conversation: ${show(c.conversation_id)}`}
        </div>
      )}
    </div>
  );
}

function ThoughtView({ c }: { c: Obj }) {
  const confidence = num(c.confidence);
  const chain = list(c.reasoning_chain);
  return (
    <div className="flex flex-col gap-2 text-sm">
      <Label>Internal Thought</Label>
      <p className="whitespace-pre-wrap">{show(first(c.thought, c.internal_monologue, c.content))}</p>
      {confidence !== null && <div>Confidence: {(confidence * 100).toFixed(0)}%</div>}
      {chain.length > 0 && (
        <div>
          Reasoning Chain:
          <ol className="ml-5 list-decimal">
            {chain.map((step, i) => (
              <li key={i}>{show(step)}</li>
            ))}
          </ol>
        </div>
      )}
    </div>
  );
}

function InvalidAction({ content }: { content: unknown }) {
  return (
    <div>
      <div className="font-semibold text-yellow-400">⚠️ Invalid ACTION Block</div>
      <p className="text-sm">Content is not an object: {json(content)}</p>
    </div>
  );
}

function ActionView({ c }: { c: Obj }) {
  const result = first(c.result, c.observation);
  const search = isObj(result) && "query" in result ? result : null;
  const description = search ? `Search query: "${show(search.query ?? "N/A")}"` : show(first(c.action, c.action_description, "Action executed"));
  const cost = first(c.cost_estimate, c.cost);
  const failed = isObj(result) && (result.success === false || (result.error !== undefined && result.error !== null));
  return (
    <div className="flex flex-col gap-2 text-sm">
      <div className="font-semibold">Action: {show(first(c.action_type, c.type, "Unknown"))}</div>
      <p>{description}</p>
      {cost !== undefined && <div className="text-xs text-tertiary">Estimated cost: ${show(cost)}</div>}
      {result !== undefined && (
        <div className={failed ? "rounded border border-red-500/40 p-2" : "rounded border border-glass-border p-2"}>
          <Label>{failed ? "Error" : "Result"}</Label>
          {failed && isObj(result) && result.error !== undefined && <p className="text-red-400">{show(result.error)}</p>}
          {search ? <SearchResults r={search} /> : typeof result === "string" ? <p className="whitespace-pre-wrap">{result}</p> : <Pre>{json(result)}</Pre>}
        </div>
      )}
    </div>
  );
}

function SearchResults({ r }: { r: Obj }) {
  const items = list(r.results);
  if (items.length === 0) {
    return (
      <div>
        <p>Search completed but no results were returned.</p>
        {r.success !== undefined && <p>Status: {r.success ? "✅ Success" : "❌ Failed"}</p>}
      </div>
    );
  }
  return (
    <ul className="flex flex-col gap-2">
      {items.map((item, i) =>
        isObj(item) ? (
          <li key={i}>
            {item.content !== undefined && <p>{show(item.content)}</p>}
            {item.source !== undefined && <p className="text-xs">Source: {show(item.source)}</p>}
            {item.title !== undefined && <p className="font-semibold">{show(item.title)}</p>}
            {typeof item.url === "string" && (
              <a
                href={item.url}
                className="text-accent-secondary underline"
                onClick={(e) => {
                  e.preventDefault();
                  void openUrl(item.url as string).catch(() => {});
                }}
              >
                {item.url}
              </a>
            )}
            {item.content === undefined && item.snippet !== undefined && <p>{show(item.snippet)}</p>}
          </li>
        ) : (
          <li key={i}>Invalid result item: {json(item)}</li>
        ),
      )}
    </ul>
  );
}

function ObservationView({ c }: { c: Obj }) {
  const reliability = num(c.reliability_score);
  return (
    <div className="flex flex-col gap-2 text-sm">
      <div className="font-semibold">Observation from {show(first(c.observation_source, c.source, "Unknown"))}</div>
      <p className="whitespace-pre-wrap">{show(first(c.observation_data, c.data, c.observation))}</p>
      {reliability !== null && <div>Reliability: {reliability * 100}%</div>}
      {c.related_action_block !== undefined && <div>Related to Action Block #{show(c.related_action_block)}</div>}
    </div>
  );
}

function DecisionView({ c }: { c: Obj }) {
  return (
    <div className="flex flex-col gap-2 text-sm">
      <div className="font-semibold">Decision: {show(first(c.decision, "Unknown"))}</div>
      {c.from_value !== undefined && c.to_value !== undefined && (
        <div>
          Changed from {show(c.from_value)} to {show(c.to_value)}
        </div>
      )}
      {c.reasoning !== undefined && (
        <div>
          <Label>Reasoning:</Label>
          <p>{show(c.reasoning)}</p>
        </div>
      )}
      {c.impact_assessment !== undefined && <div>Impact: {show(c.impact_assessment)}</div>}
    </div>
  );
}

function genesisAvatar(avatar: unknown): string | null {
  const a = obj(avatar);
  if (typeof a.ipfs_cid === "string" && a.ipfs_cid) return `${PUBLIC_IPFS_GATEWAY}/ipfs/${a.ipfs_cid}`;
  if (typeof a.url === "string" && a.url) return a.url;
  const local = (p: string) => `/api/avatar?path=${encodeURIComponent(p)}`;
  if (typeof a.local_path === "string" && a.local_path) return local(a.local_path);
  if (typeof a.path === "string" && a.path) return a.path.startsWith("http") ? a.path : local(a.path);
  return null;
}

function blockchainName(chain: unknown): { name: string; logo?: string } {
  if (chain === "bitcoincash" || chain === "bitcoin_cash") return { name: "Bitcoin Cash", logo: "/bitcoin_cash_logo.svg" };
  if (chain === "bitcoin") return { name: "Bitcoin" };
  if (chain === "ethereum") return { name: "Ethereum" };
  return { name: typeof chain === "string" && chain ? chain : "Unknown" };
}

function Row({ label, children }: { label: string; children: ReactNode }) {
  return (
    <div className="flex justify-between gap-3 text-sm">
      <span className="text-tertiary">{label}</span>
      <span className="break-all text-right">{children}</span>
    </div>
  );
}

function GenesisView({ c }: { c: Obj }) {
  const color = typeof c.favorite_color === "string" && c.favorite_color ? c.favorite_color : "#1a1a2e";
  const src = genesisAvatar(c.avatar);
  const nft = typeof c.nft_category_id === "string" && c.nft_category_id ? c.nft_category_id : null;
  const chain = blockchainName(c.home_blockchain);
  const wallet = obj(c.wallet);
  const library = voiceLibrary.use((v) => v.voiceLibrary);
  return (
    <div className="flex flex-col gap-3 text-sm">
      <div className="flex items-center gap-3">
        <GenesisAvatar src={src} color={color} />
        <div>
          <div className="flex items-center gap-2 text-lg font-semibold">
            {show(c.wisp_name) || "Unnamed Wisp"}
            <span title={`Favorite color: ${show(c.favorite_color)}`} className="inline-block h-3 w-3 rounded-full" style={{ background: color }} />
          </div>
          <div className="text-xs text-tertiary">Created by {show(c.creator)}</div>
          <div className="text-xs text-tertiary">Born {dateText(c.birth_timestamp, "")}</div>
        </div>
      </div>
      <div>
        <Label>Genesis Prompt</Label>
        <p className="whitespace-pre-wrap">{show(c.genesis_prompt)}</p>
      </div>
      <div>
        <Label>Configuration</Label>
        <Row label="Wisp ID">{show(c.wisp_id)}</Row>
        <Row label="AI Provider">{show(c.ai_provider) || "Unknown"}</Row>
        <Row label="AI Model">{typeof c.ai_model === "string" && c.ai_model ? modelDisplayName(c.ai_model) : "Not specified"}</Row>
        <Row label="Voice">{genesisVoice(c.voice_model, library)}</Row>
      </div>
      <div>
        <Label>Network</Label>
        {nft && nft !== "pending_minting" && <div className="text-green-400">NFT Minted</div>}
        <Row label="Blockchain">
          {chain.logo && <img src={chain.logo} alt="" className="mr-1 inline h-4 w-4" />}
          {chain.name}
        </Row>
        {wallet.p2sh_address !== undefined && <Row label="Wisp Wallet">{show(wallet.p2sh_address)}</Row>}
        <Row label="Category">{nft ?? "Not minted"}</Row>
        <Row label="Mint TX">{show(c.mint_txid) || "Not minted"}</Row>
      </div>
      <div>
        <Label>
          Tools <span>({GENESIS_TOOLS.length} available)</span>
        </Label>
        <div className="mt-1 flex flex-wrap gap-1">
          {GENESIS_TOOLS.map(([id, name]) => (
            <span key={id} className="rounded bg-white/5 px-2 py-0.5 text-xs">
              {name}
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}

function GenesisAvatar({ src, color }: { src: string | null; color: string }) {
  const [failed, setFailed] = useState<string | null>(null);
  if (!src || failed === src) return <div className="h-12 w-12 rounded-full" style={{ background: color }} />;
  const prefix = "/api/avatar?path=";
  const url = src.startsWith(prefix) ? convertFileSrc(decodeURIComponent(src.slice(prefix.length))) : src;
  return <img src={url} alt="" className="h-12 w-12 rounded-full object-cover" onError={() => setFailed(src)} />;
}

function SummaryView({ c }: { c: Obj }) {
  const numbers = list(c.summarized_blocks).filter((n): n is number => typeof n === "number");
  const count = num(c.block_count) ?? (Array.isArray(c.summarized_blocks) ? c.summarized_blocks.length : 0);
  const points = list(first(c.key_points, c.key_insights));
  return (
    <div className="flex flex-col gap-2 text-sm">
      <div className="font-semibold">
        Summary <span className="text-tertiary">{firstUnderscoreSpaced(show(c.summary_type) || "unknown")}</span>
      </div>
      <Row label="Covers:">{covers(c.summarized_blocks)}</Row>
      <Row label="Block Count:">{count}</Row>
      {c.session_id !== undefined && <Row label="Session:">{show(c.session_id)}</Row>}
      {c.model_used !== undefined && <Row label="Model:">{show(c.model_used)}</Row>}
      {numbers.length > 0 && (
        <Fold summary={`Show all block numbers (${numbers.length})`}>
          <p className="font-mono text-xs">{numbers.join(", ")}</p>
        </Fold>
      )}
      <p className="whitespace-pre-wrap">{show(first(c.summary_text, c.summary, c.content))}</p>
      {points.length > 0 && (
        <div>
          Key Points:
          <ul className="ml-5 list-disc">
            {points.map((p, i) => (
              <li key={i}>{show(p)}</li>
            ))}
          </ul>
        </div>
      )}
    </div>
  );
}

function player(p: unknown) {
  const o = obj(p);
  return { id: show(o.id) || "Unknown", type: show(o.type) || "unknown" };
}

function GameView({ c }: { c: Obj }) {
  const white = player(c.white_player);
  const black = player(c.black_player);
  const result = c.result;
  const outcome = result === "1-0" ? `${white.id} wins` : result === "0-1" ? `${black.id} wins` : result === "1/2-1/2" ? "Draw" : show(result) || "?";
  const winner = result === "1-0" ? "white" : result === "0-1" ? "black" : null;
  const moves = num(c.total_moves) ?? 0;
  const chat = list(c.chat_log);
  const tag = (type: string) => (type === "wisp" ? <span className="ml-1 rounded bg-accent-primary/20 px-1 text-xs">Wisp</span> : type === "human" ? <span className="ml-1 rounded bg-white/10 px-1 text-xs">Human</span> : null);
  return (
    <div className="flex flex-col gap-2 text-sm">
      <div className="font-semibold">{show(c.game_type) || "unknown"} Game</div>
      <div>
        {outcome} by {show(c.termination) || "unknown"}
      </div>
      <div>
        {winner === "white" && "👑 "}White: {white.id}
        {tag(white.type)}
      </div>
      <div>
        {winner === "black" && "👑 "}Black: {black.id}
        {tag(black.type)}
      </div>
      <Row label="Moves">{moves}</Row>
      <Row label="Duration">{duration(c.duration_seconds)}</Row>
      {c.xp_earned !== undefined && <Row label="XP Earned">+{show(c.xp_earned)}</Row>}
      <Fold summary={`PGN Notation (${moves} moves)`}>{c.pgn !== undefined && <Pre>{show(c.pgn)}</Pre>}</Fold>
      <Fold summary={`Game Chat (${chat.length} messages)`}>
        <ul>
          {chat.map((m, i) => {
            const e = obj(m);
            return (
              <li key={i}>
                <span className="font-semibold">{show(e.sender_id)}</span>
                {e.sender_type === "wisp" && tag("wisp")} <span className="text-tertiary">Move {show(e.move_number) || "?"}</span> {show(e.message)}
              </li>
            );
          })}
        </ul>
      </Fold>
    </div>
  );
}

const LEARNING_TEXT: Record<string, (c: Obj) => unknown> = {
  fact: (c) => c.fact,
  procedure: (c) => c.procedure,
  synthesis: (c) => c.synthesis,
  insight: (c) => c.insight,
  pattern: (c) => c.pattern,
  relationship: (c) => c.relationship_description,
  threat: (c) => first(c.threat_description, c.threat_type),
  trust: (c) => c.trust_description,
};

function LearningView({ c }: { c: Obj }) {
  const kind = show(c.learning_type) || "unknown";
  const read = Object.hasOwn(LEARNING_TEXT, kind) ? LEARNING_TEXT[kind] : null;
  return (
    <div className="flex flex-col gap-2 text-sm">
      <div className="font-semibold">
        {firstUnderscoreSpaced(kind)} learned
        {c.confidence !== undefined && <span className="ml-2 text-tertiary">{show(c.confidence)}% confidence</span>}
      </div>
      {read ? <p className="whitespace-pre-wrap">{show(read(c))}</p> : <Pre>{json(c)}</Pre>}
      {kind === "threat" && c.severity !== undefined && (
        <div>
          Severity: {show(c.severity)} Type: {show(c.threat_type)}
        </div>
      )}
      {(c.source_block !== undefined || c.source_category !== undefined) && (
        <div className="text-xs text-tertiary">
          {c.source_block !== undefined && `Source: Block #${show(c.source_block)}`}
          {c.source_block_type !== undefined && ` (${show(c.source_block_type)})`}
          {c.source_category !== undefined && ` • Category: ${show(c.source_category)}`}
        </div>
      )}
    </div>
  );
}

