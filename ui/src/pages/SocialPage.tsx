import type { ActiveAccountProps } from './accountPage';
import { PlaceholderPage } from './PlaceholderPage';

export function SocialPage(_props: ActiveAccountProps) {
  return <PlaceholderPage title="Amis" />;
}
