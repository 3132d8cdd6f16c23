import type { ActiveAccountProps } from './accountPage';
import { PlaceholderPage } from './PlaceholderPage';

export function SkinStudioPage(_props: ActiveAccountProps) {
  return <PlaceholderPage title="Skin Studio" />;
}
