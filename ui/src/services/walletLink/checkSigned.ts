// Did the wallet sign what was prepared, and nothing else? The signed transaction is decoded and
// compared output by output and input by input with the prepared one; the report names every
// difference. A signed transaction with no prepared one to compare is refused, and token amounts,
// input outpoints and the input count are compared as well as scripts, values and token data.
import { toHex } from "./transactionJson";
import { errorMessage } from "../../shared/errorText";

export interface CheckResult {
  valid: boolean;
  report: string;
}

type Bytesish = Uint8Array | string | undefined;
interface Token {
  amount?: bigint | number | string;
  category?: Bytesish;
  nft?: { capability?: string; commitment?: Bytesish };
}
interface Out {
  lockingBytecode?: Bytesish;
  valueSatoshis?: bigint | number | string;
  token?: Token;
}
interface In {
  unlockingBytecode?: Bytesish;
  outpointTransactionHash?: Bytesish;
  outpointIndex?: number;
}
export interface PreparedTransaction {
  inputs?: In[];
  outputs?: Out[];
}

const hexOf = (v: Bytesish): string => (v instanceof Uint8Array ? toHex(v) : String(v ?? ""));
const big = (v: bigint | number | string | undefined): bigint => BigInt(v ?? 0);

let libauth: Promise<typeof import("@bitauth/libauth")> | null = null;
/** The decoder is loaded on first use, not with the page. */
export function loadLibauth() {
  libauth ??= import("@bitauth/libauth");
  return libauth;
}

export async function checkSignedTransaction(signedHex: string, prepared: { transaction?: PreparedTransaction } | null | undefined): Promise<CheckResult> {
  try {
    const la = await loadLibauth();
    const bin = la.hexToBin(signedHex);
    const decoded = /^[0-9a-fA-F]*$/.test(signedHex) && signedHex.length % 2 === 0 ? la.decodeTransactionBCH(bin) : "not hexadecimal text";
    if (typeof decoded === "string") return { valid: false, report: `Failed to decode signed tx: ${decoded}` };
    const S = decoded;
    const lines = [`Signed tx: ${signedHex.length / 2} bytes, ${S.inputs.length} inputs, ${S.outputs.length} outputs`];
    const P = prepared?.transaction;
    if (!P) {
      lines.push("WARNING: No original transaction for comparison");
      S.outputs.forEach((o, i) => {
        lines.push(`Out${i}: lock=${toHex(o.lockingBytecode).slice(0, 40)}... val=${o.valueSatoshis}`);
        if (o.token) lines.push(`  token: cat=${toHex(o.token.category).slice(0, 16)}... cap=${o.token.nft ? o.token.nft.capability : "ft"}`);
      });
      // Nothing says what the wallet should have signed: nothing may go out.
      lines.push("MISSING original transaction: refusing");
      return { valid: false, report: lines.join("\n") };
    }
    const pOut = P.outputs ?? [];
    const pIn = P.inputs ?? [];
    let extraToken = false;
    if (S.outputs.length !== pOut.length) lines.push(`OUTPUT COUNT MISMATCH: signed=${S.outputs.length} orig=${pOut.length}`);
    for (let i = 0; i < Math.max(S.outputs.length, pOut.length); i++) {
      const s = S.outputs[i];
      const p = pOut[i];
      if (!s) {
        lines.push(`Out${i}: MISSING in signed tx`);
        continue;
      }
      if (!p) {
        lines.push(`Out${i}: EXTRA in signed tx`);
        continue;
      }
      const sLock = toHex(s.lockingBytecode);
      const pLock = hexOf(p.lockingBytecode);
      let same = true;
      if (sLock !== pLock) {
        same = false;
        lines.push(`Out${i} LOCK MISMATCH: signed=${sLock.slice(0, 40)} orig=${pLock.slice(0, 40)}`);
      }
      if (s.valueSatoshis !== big(p.valueSatoshis)) {
        same = false;
        lines.push(`Out${i} VALUE MISMATCH: signed=${s.valueSatoshis} orig=${big(p.valueSatoshis)}`);
      }
      if (s.token && p.token) {
        const sCat = toHex(s.token.category);
        const pCat = hexOf(p.token.category);
        if (sCat !== pCat) lines.push(`Out${i} TOKEN CAT MISMATCH: signed=${sCat} orig=${pCat}`);
        if (s.token.amount !== big(p.token.amount)) lines.push(`Out${i} TOKEN AMOUNT MISMATCH: signed=${s.token.amount} orig=${big(p.token.amount)}`);
        const sCap = s.token.nft?.capability ?? "none";
        const pCap = p.token.nft?.capability ?? "none";
        if (sCap !== pCap) lines.push(`Out${i} NFT CAP MISMATCH: signed=${sCap} orig=${pCap}`);
        if (Boolean(s.token.nft) !== Boolean(p.token.nft)) lines.push(`Out${i} NFT MISMATCH: signed=${Boolean(s.token.nft)} orig=${Boolean(p.token.nft)}`);
        else if (s.token.nft && p.token.nft) {
          const sCom = toHex(s.token.nft.commitment);
          const pCom = hexOf(p.token.nft.commitment);
          if (sCom !== pCom) lines.push(`Out${i} COMMITMENT MISMATCH: signed=${sCom} orig=${pCom}`);
        }
      } else if (s.token) {
        extraToken = true;
        lines.push(`Out${i}: signed has token, orig does not`);
      } else if (p.token) {
        lines.push(`Out${i}: signed MISSING token (orig has one)`);
      }
      if (same) lines.push(`Out${i}: OK (lock=${sLock.slice(0, 20)}... val=${s.valueSatoshis})`);
    }
    if (S.inputs.length !== pIn.length) lines.push(`INPUT COUNT MISMATCH: signed=${S.inputs.length} orig=${pIn.length}`);
    S.inputs.forEach((s, i) => {
      const p = pIn[i];
      if (!p || p.outpointTransactionHash === undefined) return;
      const sPoint = `${toHex(s.outpointTransactionHash)}:${s.outpointIndex}`;
      const pPoint = `${hexOf(p.outpointTransactionHash)}:${p.outpointIndex}`;
      if (sPoint !== pPoint) lines.push(`In${i} OUTPOINT MISMATCH: signed=${sPoint} orig=${pPoint}`);
    });
    if (S.inputs.length > 0 && pIn.length > 0) {
      const sUnlock = toHex(S.inputs[0].unlockingBytecode);
      const pUnlock = hexOf(pIn[0].unlockingBytecode);
      if (sUnlock === pUnlock) lines.push(`In0 (covenant): OK (${sUnlock.length / 2} bytes)`);
      else {
        lines.push(`In0 UNLOCK MISMATCH: signed=${sUnlock.length / 2}B orig=${pUnlock.length / 2}B`);
        lines.push(`  signed: ${sUnlock.slice(0, 60)}...`);
        lines.push(`  orig:   ${pUnlock.slice(0, 60)}...`);
      }
    }
    S.inputs.slice(1).forEach((s, j) => {
      const n = s.unlockingBytecode.length;
      lines.push(`In${j + 1} (P2PKH): ${n} bytes ${n > 0 ? "signed" : "EMPTY!"}`);
    });
    const valid = !extraToken && !lines.some((l) => /MISMATCH|MISSING|EMPTY!/.test(l));
    return { valid, report: lines.join("\n") };
  } catch (err) {
    return { valid: false, report: `Validation error: ${errorMessage(err)}` };
  }
}
