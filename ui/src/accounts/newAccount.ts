/** What the account-creation wizard hands the shell when it completes. */
export interface NewAccount {
  userId: string;
  password: string;
  dataDir: string;
  /** Keyed by provider ("openai", …, "pinata"); blank entries are not saved. */
  apiKeys?: Record<string, string>;
}
