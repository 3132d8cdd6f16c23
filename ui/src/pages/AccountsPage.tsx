import type { Account } from '../records';
import { PlaceholderPage } from './PlaceholderPage';

export interface AccountsPageProps {
  /** Makes a new account list the shell's accounts. */
  onAccountsChanged: (accounts: Account[]) => void;
}

export function AccountsPage(_props: AccountsPageProps) {
  return <PlaceholderPage title="Comptes" />;
}
