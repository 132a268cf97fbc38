// Checks a transaction the way the chain does, with an independent implementation (libauth's
// virtual machine, from the interface's packages): every input's script and signature against
// the coin it spends. Reads {"transaction": hex, "sourceOutputs": [{"lockingBytecode": hex,
// "valueSatoshis": n}]} on standard input; prints "valid" or the reason it is not.
import { readFileSync } from "node:fs";
import { join } from "node:path";

const repo = new URL("../..", import.meta.url).pathname;
const la = await import(join(repo, "ui/node_modules/@bitauth/libauth/build/index.js"));
const input = JSON.parse(readFileSync(0, "utf8"));
const transaction = la.decodeTransactionBCH(la.hexToBin(input.transaction));
if (typeof transaction === "string") {
  console.log(transaction);
} else {
  const sourceOutputs = input.sourceOutputs.map((o) => ({
    lockingBytecode: la.hexToBin(o.lockingBytecode), valueSatoshis: BigInt(o.valueSatoshis),
  }));
  const result = la.createVirtualMachineBCH(true).verify({ sourceOutputs, transaction });
  console.log(result === true ? "valid" : String(result));
}
