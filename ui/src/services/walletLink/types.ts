/** One linked wallet: the link's topic and the wallet's address. */
export interface LinkSession {
  topic: string;
  address: string;
  /** The name of the wallet program that signs, as it calls itself; absent when it gives none. */
  wallet?: string;
  publicKey?: string;
  /** Where the key came from: the wallet said it, or it was recovered from a signature. */
  publicKeySource?: "wallet" | "recovered";
}

export interface SignedByWallet {
  signedTransaction: string;
  signedTransactionHash: string;
}

/** What either wallet link does: the real one over the relay, or the local test wallet. */
export interface WalletLinkImpl {
  init(): Promise<void>;
  connect(onUri?: (uri: string) => void): Promise<LinkSession>;
  disconnect(topic: string): Promise<void>;
  sessions(): LinkSession[];
  onSessionsChange(listener: (sessions: LinkSession[]) => void): () => void;
  getAddresses(topic?: string): Promise<{ address: string; publicKey?: string }[]>;
  /** The wallet's signature (base64) of a message in the Bitcoin signed-message scheme. */
  signMessage(message: string, userPrompt: string, topic?: string): Promise<string>;
  /** The wallet's answer to "bch_signTransaction" with the prepared text as parameters. */
  signTransaction(params: string, topic?: string): Promise<SignedByWallet>;
  /** The wallet's answer to a query without parameters ("bch_getTokens_V0", "bch_getBalance_V0"). */
  query(method: string, topic?: string): Promise<unknown>;
}

/**
 * A signed transaction that may or may not have reached the network: it was handed to a server
 * whose answer was lost (a time-out, a dropped connection, an answer that made no sense). Not a
 * failure: the money may have left. `txid` is the transaction's own id, to look for in the history.
 */
export class BroadcastOutcomeUnknown extends Error {
  constructor(
    readonly txid: string,
    message: string,
  ) {
    super(message);
    this.name = "BroadcastOutcomeUnknown";
  }
}
