import { useState } from "react";
import Cropper from "react-easy-crop";
import { Button } from "../../shared/Button";
import { Modal } from "../../shared/Modal";
import type { CropArea } from "./picture";

interface CropDialogProps {
  image: string;
  shape: "round" | "rect";
  zoomStep: number;
  confirmLabel: string;
  busyLabel: string;
  busy: boolean;
  error?: string | null;
  onCancel: () => void;
  onConfirm: (area: CropArea) => void;
}

/** "Crop Avatar": a square frame over the picture, a zoom slider, cancel and confirm. */
export function CropDialog({ image, shape, zoomStep, confirmLabel, busyLabel, busy, error, onCancel, onConfirm }: CropDialogProps) {
  const [crop, setCrop] = useState({ x: 0, y: 0 });
  const [zoom, setZoom] = useState(1);
  const [area, setArea] = useState<CropArea | null>(null);
  return (
    <Modal title="Crop Avatar" label="Crop Avatar" titleClassName="text-lg text-primary" overlayClassName="z-[60] bg-black/80" className="gap-4" onOutsideClick={onCancel}>
      <div className="relative h-72 w-full overflow-hidden rounded-lg bg-black">
        <Cropper
          image={image}
          crop={crop}
          zoom={zoom}
          aspect={1}
          cropShape={shape}
          showGrid={false}
          onCropChange={setCrop}
          onZoomChange={setZoom}
          onCropComplete={(_, pixels) => setArea(pixels)}
        />
      </div>
      <label className="flex items-center gap-3 text-sm text-secondary">
        Zoom
        <input type="range" min={1} max={3} step={zoomStep} value={zoom} onChange={(e) => setZoom(Number(e.target.value))} className="flex-1" />
      </label>
      {error && (
        <p role="alert" className="text-sm text-accent-danger">
          {error}
        </p>
      )}
      <div className="flex justify-end gap-3">
        <Button variant="ghost" onClick={onCancel} disabled={busy}>
          Cancel
        </Button>
        <Button onClick={() => area && onConfirm(area)} disabled={busy || !area}>
          {busy ? busyLabel : confirmLabel}
        </Button>
      </div>
    </Modal>
  );
}
