import type { MinecraftInstance } from '../records';

/** The player's own instance: one that no server profile manages. */
export function isPersonal(instance: MinecraftInstance): boolean {
  return instance.sourceProfileId === undefined || instance.sourceProfileId === null;
}
