/** One linked wallet: the link's topic and the wallet's address. */
export interface LinkSession {
  topic: string;
  address: string;
  publicKey?: string;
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
  /** The wallet's answer to "bch_signTransaction" with the prepared text as parameters. */
  signTransaction(params: string, topic?: string): Promise<SignedByWallet>;
}
