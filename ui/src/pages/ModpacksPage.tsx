import { PlaceholderPage } from './PlaceholderPage';

export function ModpacksPage() {
  return <PlaceholderPage title="Modpacks" />;
}
