// What the page reads of the backend's wallet answers. Every field stays optional: the answers
// are the backend's own values, passed through unchecked.

export interface PendingSpend {
  tx_id?: string;
  total_amount?: number;
  outputs?: { address?: string }[];
  memo?: string | null;
}

export interface WalletInfo {
  success?: boolean;
  error?: string;
  balance_sats?: number;
  balance_bch?: number;
  wallet_address?: string;
  owner_pubkey?: string;
  wisp_pubkey?: string;
  pending_transactions?: PendingSpend[];
}

/** One wisp's answer in `get_wallet_balances`: a balance, or why there is none. */
export interface WalletBalance {
  wisp_id?: string;
  success?: boolean;
  error?: string;
  balance_sats?: number;
}

export interface WalletBalances {
  success?: boolean;
  error?: string;
  balances?: WalletBalance[];
}

export interface WalletTransaction {
  txid?: string;
  tx_type?: string;
  amount?: number;
  fee?: number;
  is_confirmed?: boolean;
  confirmations?: number;
  counterparty?: string | null;
  counterparty_wisp_name?: string | null;
  memo?: string | null;
  timestamp?: number | string;
  explorer_url?: string;
}

export interface WalletTransactionPage {
  success?: boolean;
  error?: string;
  transactions?: WalletTransaction[];
  total_count?: number;
  has_more?: boolean;
}
