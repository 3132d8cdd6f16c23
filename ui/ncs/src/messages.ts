// The editor's two messages to the launcher page that frames it.
import type { Model } from './layout';

export const MESSAGE_SOURCE = 'needcoolershoes';

const pad = (n: number) => String(n).padStart(2, '0');

/** "ncrs_skin_" + local YYYYMMDD_HHMM + ".png". */
export function skinFileName(date: Date): string {
  const day = `${date.getFullYear()}${pad(date.getMonth() + 1)}${pad(date.getDate())}`;
  return `ncrs_skin_${day}_${pad(date.getHours())}${pad(date.getMinutes())}.png`;
}

export function addSkinMessage(dataUrl: string, model: Model, date = new Date()) {
  return {
    source: MESSAGE_SOURCE,
    type: 'pellux-add-skin',
    filename: skinFileName(date),
    dataUrl,
    variant: model === 'SLIM' ? 'SLIM' : 'CLASSIC',
  };
}

export function exportPngMessage(dataUrl: string, date = new Date()) {
  return { source: MESSAGE_SOURCE, type: 'pellux-export-png', filename: skinFileName(date), dataUrl };
}
