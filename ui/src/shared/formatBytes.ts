const UNITS = ["B", "KB", "MB", "GB"];

/** The unit a byte count is shown in: the whole part of its logarithm to base 1024, GB at most. */
function unitOf(bytes: number): number {
  return Math.min(UNITS.length - 1, Math.max(0, Math.floor(Math.log(bytes) / Math.log(1024))));
}

/** A byte count with one decimal and its unit: 0 → "0 B", 500 → "500.0 B", 1536 → "1.5 KB", 5 TB → "5120.0 GB". */
export function formatBytes(bytes: number): string {
  if (bytes === 0) return "0 B";
  const k = unitOf(bytes);
  return `${(bytes / 1024 ** k).toFixed(1)} ${UNITS[k]}`;
}

/**
 * A download's size, in whole bytes and kilobytes and with one decimal above:
 * "512 B", "2 KB", "1.0 MB", "150.0 MB", "1024.0 GB".
 */
export function formatDownloadSize(bytes: number): string {
  if (bytes === 0) return "0 B";
  const k = unitOf(bytes);
  const value = bytes / 1024 ** k;
  return `${k < 2 ? Math.round(value) : value.toFixed(1)} ${UNITS[k]}`;
}
