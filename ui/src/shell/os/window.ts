// Questions about the windows and the monitors they are on.
import { invokeBuiltin } from "../native";

export interface PhysicalSize {
  width: number;
  height: number;
}

export interface Monitor {
  name: string | null;
  size: PhysicalSize;
  position: { x: number; y: number };
  workArea: { position: { x: number; y: number }; size: PhysicalSize };
  scaleFactor: number;
}

/** The window's content size in physical pixels; this page's window unless a label is given. */
export function innerSize(label?: string): Promise<PhysicalSize> {
  return invokeBuiltin<PhysicalSize>("plugin:window|inner_size", label ? { label } : {});
}

export function scaleFactor(label?: string): Promise<number> {
  return invokeBuiltin<number>("plugin:window|scale_factor", label ? { label } : {});
}

export function isMaximized(label?: string): Promise<boolean> {
  return invokeBuiltin<boolean>("plugin:window|is_maximized", label ? { label } : {});
}

export function isVisible(label?: string): Promise<boolean> {
  return invokeBuiltin<boolean>("plugin:window|is_visible", label ? { label } : {});
}

export function currentMonitor(label?: string): Promise<Monitor | null> {
  return invokeBuiltin<Monitor | null>("plugin:window|current_monitor", label ? { label } : {});
}

export function availableMonitors(): Promise<Monitor[]> {
  return invokeBuiltin<Monitor[]>("plugin:window|available_monitors");
}
