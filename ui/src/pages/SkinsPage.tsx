import type { ActiveAccountProps } from './accountPage';
import { PlaceholderPage } from './PlaceholderPage';

export interface SkinsPageProps extends ActiveAccountProps {
  /** Reloads the shell's accounts (after a skin change). */
  onReloadAccounts: () => void;
}

export function SkinsPage(_props: SkinsPageProps) {
  return <PlaceholderPage title="Skins" />;
}
