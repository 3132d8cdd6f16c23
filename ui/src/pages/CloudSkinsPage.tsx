import type { ActiveAccountProps } from './accountPage';
import { PlaceholderPage } from './PlaceholderPage';

export function CloudSkinsPage(_props: ActiveAccountProps) {
  return <PlaceholderPage title="Pellux Cloud" />;
}
