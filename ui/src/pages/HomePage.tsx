import type { LiveStatusMap, ServerProfile } from '../records';
import { PlaceholderPage } from './PlaceholderPage';

export interface HomePageProps {
  onOpenInstances: () => void;
  onOpenServer: (profileId: string) => void;
  /** The catalog without the servers the player hid, in catalog order. */
  catalog: ServerProfile[];
  liveStatus: LiveStatusMap;
}

export function HomePage(_props: HomePageProps) {
  return <PlaceholderPage title="Accueil" />;
}
