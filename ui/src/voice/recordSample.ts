// Records a voice sample from the microphone for a fixed time, with live speech recognition
// where the engine has it. Logs under "[Recording]".
import { recognitionClass, type Recognition } from "../shared/speechRecognition";

export interface RecordingHooks {
  /** Seconds left, once a second; null when the countdown ends. */
  onCountdown: (left: number | null) => void;
  /** A non-empty transcript heard so far. */
  onTranscript: (text: string) => void;
}

export interface Recorded {
  bytes: Uint8Array;
  transcript: string;
}

const FORMATS = ["audio/webm", "audio/ogg", "audio/mp4"];

/** 16-bit mono PCM in a WAV container. */
export function wavBytes(samples: Float32Array, rate: number): Uint8Array {
  const out = new DataView(new ArrayBuffer(44 + samples.length * 2));
  const text = (at: number, s: string) => [...s].forEach((ch, i) => out.setUint8(at + i, ch.charCodeAt(0)));
  text(0, "RIFF");
  out.setUint32(4, 36 + samples.length * 2, true);
  text(8, "WAVEfmt ");
  out.setUint32(16, 16, true);
  out.setUint16(20, 1, true);
  out.setUint16(22, 1, true);
  out.setUint32(24, rate, true);
  out.setUint32(28, rate * 2, true);
  out.setUint16(32, 2, true);
  out.setUint16(34, 16, true);
  text(36, "data");
  out.setUint32(40, samples.length * 2, true);
  samples.forEach((v, i) => out.setInt16(44 + i * 2, Math.max(-1, Math.min(1, v)) * 0x7fff, true));
  return new Uint8Array(out.buffer);
}

/**
 * Where the engine has no media recorder (some WebKitGTK builds), the microphone's samples are
 * taken through the audio graph and written as a WAV file.
 */
async function recordPcm(stream: MediaStream, seconds: number, hooks: RecordingHooks): Promise<Uint8Array> {
  const context = new AudioContext();
  const source = context.createMediaStreamSource(stream);
  const node = context.createScriptProcessor(4096, 1, 1);
  const parts: Float32Array[] = [];
  node.onaudioprocess = (e) => parts.push(new Float32Array(e.inputBuffer.getChannelData(0)));
  source.connect(node);
  node.connect(context.destination);
  let left = seconds;
  hooks.onCountdown(left);
  const countdown = setInterval(() => {
    left -= 1;
    hooks.onCountdown(left >= 1 ? left : null);
    if (left < 1) clearInterval(countdown);
  }, 1000);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  clearInterval(countdown);
  hooks.onCountdown(null);
  source.disconnect();
  node.disconnect();
  stream.getTracks().forEach((t) => t.stop());
  await context.close();
  const samples = new Float32Array(parts.reduce((n, p) => n + p.length, 0));
  parts.reduce((at, p) => (samples.set(p, at), at + p.length), 0);
  console.log("[Recording] Took", samples.length, "samples through the audio graph");
  if (samples.length === 0) throw new Error("Recording produced no audio data");
  return wavBytes(samples, context.sampleRate);
}

export async function recordSample(seconds: number, locale: string, hooks: RecordingHooks): Promise<Recorded> {
  console.log("[Recording] Asking for the microphone");
  const stream = await navigator.mediaDevices.getUserMedia({ audio: true });
  let recorder: MediaRecorder;
  try {
    const mimeType = FORMATS.find((f) => MediaRecorder.isTypeSupported(f));
    recorder = mimeType ? new MediaRecorder(stream, { mimeType }) : new MediaRecorder(stream);
  } catch (err) {
    console.warn("[Recording] No media recorder here, recording through the audio graph:", err);
    return { bytes: await recordPcm(stream, seconds, hooks), transcript: "" };
  }
  console.log("[Recording] Recorder format:", recorder.mimeType || "(default)");
  const chunks: Blob[] = [];
  recorder.ondataavailable = (e) => {
    if (e.data.size > 0) chunks.push(e.data);
  };

  let transcript = "";
  let recognition: Recognition | null = null;
  const Recognizer = recognitionClass();
  if (Recognizer) {
    try {
      recognition = new Recognizer();
      recognition.continuous = true;
      recognition.interimResults = true;
      recognition.lang = locale;
      recognition.onresult = (e) => {
        let text = "";
        for (let i = e.resultIndex; i < e.results.length; i++) text += e.results[i][0].transcript;
        if (text.trim()) {
          transcript = text;
          hooks.onTranscript(text);
        }
      };
      recognition.onerror = (e) => console.warn("[Recording] Speech recognition error:", e);
      recognition.start();
    } catch (err) {
      console.warn("[Recording] Speech recognition did not start:", err);
      recognition = null;
    }
  }

  let left = seconds;
  hooks.onCountdown(left);
  const countdown = setInterval(() => {
    if (left <= 1) {
      clearInterval(countdown);
      hooks.onCountdown(null);
      return;
    }
    left -= 1;
    hooks.onCountdown(left);
  }, 1000);
  let stopTimer: ReturnType<typeof setTimeout> | undefined;
  const stopRecognition = () => {
    try {
      recognition?.stop();
    } catch {
      // its errors do not matter once the sample is taken
    }
  };

  try {
    await new Promise<void>((resolve, reject) => {
      recorder.onstop = () => resolve();
      recorder.onerror = (e) => reject(new Error(`MediaRecorder error: ${String((e as { error?: unknown }).error ?? e)}`));
      try {
        recorder.start(1000);
      } catch (err) {
        reject(err);
      }
      console.log("[Recording] Started");
      stopTimer = setTimeout(() => {
        clearInterval(countdown);
        hooks.onCountdown(null);
        recorder.stop();
        stream.getTracks().forEach((t) => t.stop());
        setTimeout(stopRecognition, 1500);
      }, seconds * 1000);
    });
  } catch (err) {
    clearInterval(countdown);
    clearTimeout(stopTimer);
    stopRecognition();
    if ((err as { name?: unknown } | null)?.name === "NotSupportedError") {
      console.warn("[Recording] The media recorder cannot record here, recording through the audio graph:", err);
      return { bytes: await recordPcm(stream, seconds, hooks), transcript };
    }
    stream.getTracks().forEach((t) => t.stop());
    throw err;
  }
  const blob = new Blob(chunks, { type: recorder.mimeType || "audio/webm" });
  console.log("[Recording] Stopped with", blob.size, "bytes");
  if (blob.size === 0) throw new Error("Recording produced no audio data");
  return { bytes: new Uint8Array(await blob.arrayBuffer()), transcript };
}

/**
 * What the user is told when recording fails. With no input device the engine refuses the
 * request as unsatisfiable ("Invalid constraint") rather than as not found: both mean no microphone.
 */
export function recordingError(err: unknown): string {
  const name = (err as { name?: unknown } | null)?.name;
  if (name === "NotAllowedError") return "Microphone access denied. Please allow microphone access.";
  if (name === "NotFoundError" || name === "OverconstrainedError") return "No microphone found. Please connect a microphone.";
  if (err instanceof Error) return `Recording failed: ${err.message}`;
  return `Failed to record audio: ${String(err)}`;
}
