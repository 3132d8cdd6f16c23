import type { Account } from '../records';

/** Pages that act for the active account (none while no account is stored). */
export interface ActiveAccountProps {
  account: Account | null;
}
