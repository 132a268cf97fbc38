import { Background, Controls, Handle, MarkerType, Panel, Position, ReactFlow, ReactFlowProvider, useEdgesState, useNodesState, useReactFlow, type Edge, type Node, type NodeProps } from "@xyflow/react";
import "@xyflow/react/dist/style.css";
import { useEffect, useMemo, useRef, useState } from "react";
import type { Wisp } from "../shared/records";
import type { Relationship } from "../shared/relationshipRecords";
import { messagesOf, num } from "./logic";
import {
  CENTRE_DEFAULT,
  CENTRE_SIZE,
  edgeAnimated,
  edgeWidth,
  hasBadge,
  loadPositions,
  loadViewport,
  NETWORK_CLEARANCE,
  networkClearance,
  networkStats,
  nodeBox,
  savePositions,
  saveViewport,
  shownTags,
  STATUS_STYLE,
  statusStyle,
  trustBandColor,
  type Positions,
} from "./network";
import { NetworkBackdrop } from "./NetworkBackdrop";

interface Props {
  relationships: Relationship[];
  centre: Wisp;
  roster: Wisp[];
  onNodeClick: (entityId: string) => void;
}

type CentreData = { wisp: Wisp };
type RelData = { rel: Relationship; nameColor: string; hovered: boolean };

const hidden = { opacity: 0, pointerEvents: "none" as const };

function CentreNode({ data }: NodeProps<Node<CentreData>>) {
  const w = data.wisp;
  return (
    <div
      className="flex h-full w-full flex-col items-center justify-center gap-1 rounded-2xl border-2 bg-bg-secondary/90"
      style={{ borderColor: w.favorite_color, boxShadow: `0 0 24px ${w.favorite_color}55` }}
      data-network-node="centre"
    >
      {w.avatar_url ? (
        <img src={w.avatar_url} alt="" className="h-12 w-12 rounded-full object-cover" />
      ) : (
        <div className="flex h-12 w-12 items-center justify-center rounded-full text-xl font-bold" style={{ background: `${w.favorite_color}33`, color: w.favorite_color }}>
          {w.name.charAt(0).toUpperCase()}
        </div>
      )}
      <span className="font-semibold" style={{ color: w.favorite_color }}>
        {w.name}
      </span>
      <Handle type="source" position={Position.Right} style={hidden} isConnectable={false} />
    </div>
  );
}

function RelationshipNode({ data }: NodeProps<Node<RelData>>) {
  const r = data.rel;
  const status = statusStyle(r.status);
  const clearance = networkClearance(r.clearance_profile);
  const { tags, more } = shownTags(r);
  return (
    <div
      className="flex h-full w-full flex-col items-center justify-center gap-0.5 rounded-xl px-2 text-center text-xs"
      style={{
        background: `${status.color}${data.hovered ? "55" : "22"}`,
        border: clearance.border,
        boxShadow: clearance.glow ? `0 0 14px ${status.color}88` : undefined,
      }}
      data-network-node={r.entity_id}
    >
      <Handle type="target" position={Position.Left} style={hidden} isConnectable={false} />
      <span title={status.label} className="text-base">
        {status.icon}
      </span>
      <span className="max-w-full truncate font-semibold" style={{ color: data.nameColor }}>
        {r.entity_name || r.entity_id}
      </span>
      <span className="text-tertiary">Trust: {Math.round(num(r, "trust"))}</span>
      {tags.length > 0 && (
        <span className="flex gap-1">
          {tags.map((t) => (
            <span key={t} className="rounded bg-glass-bg px-1">
              {t}
            </span>
          ))}
          {more > 0 && <span>+{more}</span>}
        </span>
      )}
      {hasBadge(r) && (
        <span className="rounded bg-glass-bg px-1" title={`Clearance: ${clearance.label}`}>
          {clearance.icon} {clearance.label}
        </span>
      )}
    </div>
  );
}

const nodeTypes = { centre: CentreNode, relationship: RelationshipNode };

function build(rels: Relationship[], centre: Wisp, roster: Wisp[], positions: Positions, hovered: string | null) {
  const nodes: Node[] = [
    {
      id: centre.wisp_id,
      type: "centre",
      position: positions[centre.wisp_id] ?? CENTRE_DEFAULT,
      data: { wisp: centre },
      draggable: false,
      width: CENTRE_SIZE.width,
      height: CENTRE_SIZE.height,
      style: { width: CENTRE_SIZE.width, height: CENTRE_SIZE.height },
    },
  ];
  const edges: Edge[] = [];
  rels.forEach((r, i) => {
    const box = nodeBox(r, i, rels.length, positions[r.entity_id]);
    const rosterWisp = roster.find((w) => w.wisp_id === r.entity_id);
    const color = statusStyle(r.status).color;
    nodes.push({
      id: r.entity_id,
      type: "relationship",
      position: { x: box.x, y: box.y },
      data: { rel: r, nameColor: rosterWisp?.favorite_color ?? trustBandColor(num(r, "trust")), hovered: hovered === r.entity_id },
      width: box.width,
      height: box.height,
      style: { width: box.width, height: box.height },
    });
    const messages = messagesOf(r);
    edges.push({
      id: `${centre.wisp_id}-${r.entity_id}`,
      source: centre.wisp_id,
      target: r.entity_id,
      animated: edgeAnimated(r),
      label: messages > 0 ? String(messages) : undefined,
      markerEnd: { type: MarkerType.ArrowClosed, width: 15, height: 15, color },
      style: { stroke: color, strokeWidth: edgeWidth(messages), filter: hovered === r.entity_id ? `drop-shadow(0 0 6px ${color})` : undefined },
      data: { width: edgeWidth(messages) },
    });
  });
  return { nodes, edges };
}

function Graph({ relationships, centre, roster, onNodeClick }: Props) {
  const flow = useReactFlow();
  const wispId = centre.wisp_id;
  // Read once per showing and per centre wisp (the graph is keyed by it).
  const [storedAtStart] = useState(() => loadPositions(wispId));
  const positionsRef = useRef<Positions>(storedAtStart ?? {});
  const viewportApplied = useRef(false);
  const [hovered, setHovered] = useState<string | null>(null);
  const [nodes, setNodes, onNodesChange] = useNodesState<Node>([]);
  const [edges, setEdges, onEdgesChange] = useEdgesState<Edge>([]);

  useEffect(() => {
    const built = build(relationships, centre, roster, positionsRef.current, hovered);
    setNodes(built.nodes);
    setEdges(built.edges);
  }, [relationships, centre, roster, hovered, setNodes, setEdges]);

  // A stored viewport is applied once, after the nodes first exist.
  useEffect(() => {
    if (viewportApplied.current || nodes.length === 0) return;
    viewportApplied.current = true;
    const stored = loadViewport(wispId);
    if (stored) void flow.setViewport(stored);
  }, [nodes.length, wispId, flow]);

  return (
    <ReactFlow
      nodes={nodes}
      edges={edges}
      nodeTypes={nodeTypes}
      onNodesChange={onNodesChange}
      onEdgesChange={onEdgesChange}
      nodesConnectable={false}
      elementsSelectable={false}
      minZoom={0.2}
      maxZoom={2}
      proOptions={{ hideAttribution: true }}
      fitView={storedAtStart === null}
      fitViewOptions={{ padding: 0.2 }}
      onNodeClick={(_e, node) => {
        if (node.id !== wispId) onNodeClick(node.id);
      }}
      onNodeMouseEnter={(_e, node) => setHovered(node.id)}
      onNodeMouseLeave={() => setHovered(null)}
      onMoveEnd={(_e, viewport) => saveViewport(wispId, viewport)}
      onNodeDragStop={(_e, node) => {
        const all: Positions = {};
        for (const n of nodes) all[n.id] = n.id === node.id ? node.position : n.position;
        all[node.id] = node.position;
        positionsRef.current = all;
        savePositions(wispId, all);
      }}
      style={{ background: "transparent" }}
    >
      <Background color="rgb(148 163 184 / 0.12)" gap={32} />
      <Controls position="bottom-left" showInteractive={false} />
      <StatsPanel relationships={relationships} />
      <LegendPanel />
    </ReactFlow>
  );
}

function StatsPanel({ relationships }: { relationships: Relationship[] }) {
  const s = networkStats(relationships);
  return (
    <Panel position="top-left">
      <div className="rounded-lg border border-glass-border bg-bg-secondary/85 p-3 text-xs" data-network-stats>
        <div className="mb-1 font-semibold">Network Stats</div>
        <div>Relationships: {s.count}</div>
        <div>Avg Trust: {s.avgTrust}/100</div>
        <div>Total Messages: {s.totalMessages}</div>
        {s.mostActive && (
          <div>
            Most Active: {s.mostActive.name} ({s.mostActive.messages} messages)
          </div>
        )}
      </div>
    </Panel>
  );
}

function LegendPanel() {
  const statuses = ["best_friend", "close_friend", "friend", "acquaintance", "stranger"];
  const clearances = ["family", "inner_circle", "trusted", "social", "professional", "public", "none"];
  return (
    <Panel position="bottom-right">
      {/* Folded until asked for: open, it covers the nodes beside it even in a full-size window. */}
      <details
        className="max-h-[calc(100vh-12rem)] space-y-1 overflow-y-auto rounded-lg border border-glass-border bg-bg-secondary/85 p-3 text-xs"
        data-network-legend
      >
        <summary className="cursor-pointer font-semibold">Legend</summary>
        <div>
          <span className="text-tertiary">Node Size</span> Trust + Friendship
        </div>
        <div>
          <span className="text-tertiary">Connection Width</span> Message Count
        </div>
        <div className="text-tertiary">Clearance (Border)</div>
        {clearances.map((c) => (
          <div key={c} className="flex items-center gap-2">
            <span className="inline-block h-3 w-5 rounded" style={{ border: NETWORK_CLEARANCE[c].border }} />
            {NETWORK_CLEARANCE[c].icon} {NETWORK_CLEARANCE[c].label}
          </div>
        ))}
        <div className="text-tertiary">Status (Background)</div>
        {statuses.map((s) => (
          <div key={s} className="flex items-center gap-2">
            <span className="inline-block h-3 w-5 rounded" style={{ background: `${STATUS_STYLE[s].color}66` }} />
            {STATUS_STYLE[s].icon} {STATUS_STYLE[s].label}
          </div>
        ))}
        <div>
          <span className="text-tertiary">Animated Lines</span> High Activity (&gt;1/day)
        </div>
      </details>
    </Panel>
  );
}

/** One wisp's relationships as a graph around it; layout and view kept per wisp in local storage. */
export function RelationshipNetworkView(props: Props) {
  const rels = useMemo(() => props.relationships, [props.relationships]);
  if (rels.length === 0)
    return (
      <div className="flex h-full flex-col items-center justify-center text-tertiary">
        <span className="text-4xl">🌐</span>
        <span>No relationships to visualize</span>
      </div>
    );
  return (
    <div className="relative h-full min-h-[480px] w-full" data-network-view>
      <NetworkBackdrop />
      <ReactFlowProvider key={props.centre.wisp_id}>
        <Graph {...props} />
      </ReactFlowProvider>
    </div>
  );
}
