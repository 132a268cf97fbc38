import { useState } from "react";
import {
  CartesianGrid,
  Legend,
  Line,
  LineChart,
  PolarAngleAxis,
  PolarGrid,
  PolarRadiusAxis,
  Radar,
  RadarChart,
  ResponsiveContainer,
  Tooltip,
  type TooltipContentProps,
  XAxis,
  YAxis,
} from "recharts";
import { FloatingTip } from "../shared/FloatingTip";
import type { Relationship } from "../shared/relationshipRecords";
import { num } from "./logic";

export interface ChartPoint {
  date: string;
  trust: number;
  compatibility: number;
}

const AXES: [string, string][] = [
  ["Reliability", "reliability"],
  ["Honesty", "honesty"],
  ["Loyalty", "loyalty"],
  ["Respect", "respect"],
  ["Expertise", "expertise"],
];

export function TrustProfileChart({ relationship, color = "#00bcd4" }: { relationship: Relationship; color?: string }) {
  const data = AXES.map(([axis, field]) => ({ axis, value: Math.round(num(relationship, field)) }));
  return (
    <div style={{ height: 200 }} data-chart="trust-profile">
      <ResponsiveContainer width="100%" height={200}>
        <RadarChart data={data} outerRadius="70%">
          <PolarGrid stroke="rgb(148 163 184 / 0.2)" />
          <PolarAngleAxis dataKey="axis" tick={{ fill: "#cbd5e1", fontSize: 11 }} />
          <PolarRadiusAxis domain={[0, 100]} tick={false} axisLine={false} />
          <Radar name="Relationship" dataKey="value" stroke={color} fill={color} fillOpacity={0.35} />
        </RadarChart>
      </ResponsiveContainer>
    </div>
  );
}

/** The timeline's tip for the pointed date, placed inside the window rather than the chart's box. */
function TimelineTip({ active, payload, label, coordinate, chart }: TooltipContentProps & { chart: HTMLElement | null }) {
  if (!active || !payload?.length || !chart || !coordinate) return null;
  const box = chart.getBoundingClientRect();
  const x = box.left + (coordinate.x ?? 0);
  const y = box.top + (coordinate.y ?? 0);
  return (
    <FloatingTip anchor={{ left: x, right: x, top: y, bottom: y }}>
      <div className="font-semibold">{label}</div>
      {payload.map((p) => (
        <div key={String(p.dataKey)} style={{ color: p.color }}>
          {p.name} : {p.value}
        </div>
      ))}
    </FloatingTip>
  );
}

export function RelationshipTimelineChart({ points }: { points: ChartPoint[] }) {
  const [chart, setChart] = useState<HTMLDivElement | null>(null);
  if (points.length === 0)
    return (
      <div className="flex flex-col items-center py-6 text-tertiary">
        <span className="text-2xl">📊</span>
        <span className="text-sm">No timeline data available</span>
      </div>
    );
  return (
    <div ref={setChart} style={{ height: 200 }} data-chart="timeline">
      <ResponsiveContainer width="100%" height={200}>
        <LineChart data={points}>
          <CartesianGrid stroke="rgb(148 163 184 / 0.1)" />
          <XAxis dataKey="date" tick={{ fill: "#94a3b8", fontSize: 11 }} />
          <YAxis domain={[0, 100]} tick={{ fill: "#94a3b8", fontSize: 11 }} />
          <Tooltip content={(props) => <TimelineTip {...props} chart={chart} />} />
          <Legend />
          <Line type="monotone" dataKey="trust" name="Trust" stroke="#00bcd4" dot isAnimationActive={false} />
          <Line type="monotone" dataKey="compatibility" name="Compatibility" stroke="#b47cff" dot isAnimationActive={false} />
        </LineChart>
      </ResponsiveContainer>
    </div>
  );
}
