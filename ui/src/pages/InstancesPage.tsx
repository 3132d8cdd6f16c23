import { PlaceholderPage } from './PlaceholderPage';

export function InstancesPage() {
  return <PlaceholderPage title="Instances" />;
}
