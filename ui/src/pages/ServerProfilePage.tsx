import type { ServerProfile, ServerStatusCounts } from '../records';
import { PlaceholderPage } from './PlaceholderPage';

export interface ServerProfilePageProps {
  profile: ServerProfile;
  liveStatus: ServerStatusCounts | undefined;
}

export function ServerProfilePage({ profile }: ServerProfilePageProps) {
  return <PlaceholderPage title={profile.name} />;
}
