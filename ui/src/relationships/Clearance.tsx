import { useEffect, useLayoutEffect, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { Modal } from "../shared/Modal";
import type { ClearanceProfile, Relationship } from "../shared/relationshipRecords";
import { SaveCancel } from "../shared/SaveCancel";
import { useRelationshipsApi } from "./api";
import { CLEARANCE_PROFILE_ORDER, OWNER_INFO_FIELDS, profileLabel, toggleOverride } from "./clearance";

/** The wisp whose clearances are set. */
export interface ClearanceTarget {
  wispId: string;
}

interface SelectorProps {
  target: ClearanceTarget;
  relationship: Relationship;
  profiles: Record<string, ClearanceProfile>;
  disabled: boolean;
  onProfileSet: (entityId: string, profile: string) => void;
  onCustomize: (entityId: string) => void;
}

/** The clearance of one relationship: a dropdown of profiles and the way into the overrides. */
export function ClearanceSelector({ target, relationship, profiles, disabled, onProfileSet, onCustomize }: SelectorProps) {
  const api = useRelationshipsApi();
  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const buttonRef = useRef<HTMLButtonElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const [place, setPlace] = useState({ top: 0, left: 0 });
  const current = relationship.clearance_profile || "none";
  const grants = relationship.clearance_field_grants ?? [];
  const denials = relationship.clearance_field_denials ?? [];

  useEffect(() => {
    if (!open) return;
    const close = (e: MouseEvent) => {
      const t = e.target as Node;
      if (!buttonRef.current?.contains(t) && !menuRef.current?.contains(t)) setOpen(false);
    };
    document.addEventListener("mousedown", close);
    return () => document.removeEventListener("mousedown", close);
  }, [open]);

  const toggle = () => {
    if (disabled || saving) return;
    const box = buttonRef.current?.getBoundingClientRect();
    if (box) setPlace({ top: box.bottom + 4, left: box.left });
    setOpen((o) => !o);
  };
  // Once the menu's size is known it is kept inside the window: above the button when there is
  // no room below it.
  useLayoutEffect(() => {
    const box = buttonRef.current?.getBoundingClientRect();
    const menu = menuRef.current?.getBoundingClientRect();
    if (!open || !box || !menu) return;
    setPlace(menuPlace(box, { width: menu.width, height: menu.height }, { width: window.innerWidth, height: window.innerHeight }));
  }, [open]);
  const choose = async (profile: string) => {
    if (profile === current) {
      setOpen(false);
      return;
    }
    setSaving(true);
    try {
      const answer = await api.setClearance(target.wispId, relationship.entity_id, { profile });
      if (answer?.success === true) onProfileSet(relationship.entity_id, profile);
    } catch (err) {
      console.error("Failed to set clearance:", err);
    } finally {
      setSaving(false);
      setOpen(false);
    }
  };

  return (
    <div className="flex flex-col gap-1" data-clearance={relationship.entity_id}>
      <span className="text-sm font-semibold">🔐 Clearance</span>
      <button
        ref={buttonRef}
        type="button"
        aria-label="Clearance profile"
        aria-expanded={open}
        disabled={disabled}
        onClick={toggle}
        className="flex w-fit items-center gap-2 rounded-lg border border-glass-border bg-glass-bg px-3 py-1.5 text-sm disabled:opacity-50"
      >
        {saving ? <span className="animate-spin">⚙️</span> : <span>{profiles[current]?.icon ?? "🚫"}</span>}
        <span>{profileLabel(current)}</span>
        {!disabled && <span className="text-xs text-tertiary">▼</span>}
      </button>
      {grants.length > 0 && <span className="text-xs text-green-400">+ Extra access: {grants.join(", ")}</span>}
      {denials.length > 0 && <span className="text-xs text-red-400">- Restricted: {denials.join(", ")}</span>}
      {open &&
        createPortal(
          <div
            ref={menuRef}
            role="menu"
            aria-label="Clearance profiles"
            className="fixed z-[1000] max-h-[calc(100vh-16px)] w-72 overflow-y-auto rounded-lg border border-glass-border bg-bg-secondary p-1 shadow-xl"
            style={{ top: place.top, left: place.left }}
          >
            {CLEARANCE_PROFILE_ORDER.filter((id) => profiles[id]).map((id) => (
              <button
                key={id}
                type="button"
                role="menuitem"
                data-profile={id}
                onClick={() => void choose(id)}
                className={`flex w-full items-start gap-2 rounded px-2 py-1.5 text-left text-sm hover:bg-glass-bg-hover ${id === current ? "bg-accent-primary/15" : ""}`}
              >
                <span>{profiles[id].icon}</span>
                <span className="flex flex-1 flex-col">
                  <span>{profileLabel(id)}</span>
                  <span className="text-xs text-tertiary">{profiles[id].description}</span>
                </span>
                {id === current && <span>✓</span>}
              </button>
            ))}
            <div className="my-1 border-t border-glass-border" />
            <button
              type="button"
              role="menuitem"
              onClick={() => {
                setOpen(false);
                onCustomize(relationship.entity_id);
              }}
              className="flex w-full items-center gap-2 rounded px-2 py-1.5 text-left text-sm hover:bg-glass-bg-hover"
            >
              <span>⚙️</span>
              <span>Customize overrides...</span>
            </button>
          </div>,
          document.body,
        )}
    </div>
  );
}

type Size = { width: number; height: number };
const MARGIN = 8;

/** Where a menu opened from the button `box` goes: below it, else above it, always inside the window. */
export function menuPlace(box: { top: number; bottom: number; left: number }, menu: Size, view: Size): { top: number; left: number } {
  const below = box.bottom + 4;
  const above = box.top - 4 - menu.height;
  const top = below + menu.height <= view.height - MARGIN ? below : above >= MARGIN ? above : view.height - MARGIN - menu.height;
  const left = Math.min(box.left, view.width - MARGIN - menu.width);
  return { top: Math.max(MARGIN, top), left: Math.max(MARGIN, left) };
}

interface ModalProps {
  target: ClearanceTarget;
  relationship: Relationship;
  onSaved: (entityId: string, profile: string, grants: string[], denials: string[]) => void;
  onClose: () => void;
}

/** Field-level grants and restrictions beyond the profile. */
export function ClearanceOverridesModal({ target, relationship, onSaved, onClose }: ModalProps) {
  const startGrants = relationship.clearance_field_grants;
  const startDenials = relationship.clearance_field_denials;
  const [lists, setLists] = useState({ grants: startGrants ?? [], denials: startDenials ?? [] });
  const [saving, setSaving] = useState(false);
  const api = useRelationshipsApi();
  useEffect(() => setLists({ grants: startGrants ?? [], denials: startDenials ?? [] }), [startGrants, startDenials]);

  const profile = relationship.clearance_profile || "none";
  const save = async () => {
    setSaving(true);
    try {
      // Empty lists go as empty lists: the backend reads a missing list as "unchanged", so
      // clearing every override must say so.
      const answer = await api.setClearance(target.wispId, relationship.entity_id, { profile, fieldGrants: lists.grants, fieldDenials: lists.denials });
      if (answer?.success === true) onSaved(relationship.entity_id, profile, lists.grants, lists.denials);
    } catch (err) {
      console.error("Failed to save clearance:", err);
    } finally {
      setSaving(false);
    }
  };

  const section = (list: "grants" | "denials", heading: string) => (
    <fieldset className="flex flex-col gap-1">
      <legend className="mb-1 text-sm font-semibold">{heading}</legend>
      <div className="grid grid-cols-2 gap-1">
        {OWNER_INFO_FIELDS.map((f) => (
          <label key={f.key} className="flex items-center gap-2 text-sm">
            <input type="checkbox" data-field={`${list}:${f.key}`} checked={lists[list].includes(f.key)} onChange={(e) => setLists((l) => toggleOverride(l, f.key, list, e.target.checked))} />
            {f.label}
          </label>
        ))}
      </div>
    </fieldset>
  );

  return (
    // Held from the top: ticking a box changes the dialog's height. Drawn into the body, out of the
    // card it is opened from.
    <Modal
      title="🔐 Clearance Overrides"
      label="Clearance Overrides"
      subtitle={`Customize field-level access for ${relationship.entity_name || relationship.entity_id}`}
      titleClassName="text-lg text-primary"
      overlayClassName="z-[900] bg-black/60"
      padding="snug"
      placement="top"
      className="gap-4"
      portal
      onClose={onClose}
      onOutsideClick={onClose}
    >
      {section("grants", "+ Extra Access (grants beyond profile)")}
      {section("denials", "- Restricted (blocks even if profile allows)")}
      <SaveCancel saving={saving} onSave={() => void save()} onCancel={onClose} />
    </Modal>
  );
}
