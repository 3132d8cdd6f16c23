import { PlaceholderPage } from './PlaceholderPage';

export interface PersonalProfilePageProps {
  instanceId: string;
  /** Reloads the shell's pinned instances after a change on this page. */
  onReloadPinned: () => void;
  /** Opens the instances page (after an unpin). */
  onOpenInstances: () => void;
}

export function PersonalProfilePage({ instanceId }: PersonalProfilePageProps) {
  return <PlaceholderPage title={instanceId} />;
}
