import { fireEvent, screen, within } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { SettingsPage } from '../src/pages/SettingsPage';
import { STORAGE_KEYS } from '../src/storage';
import { WINDOW_EVENTS } from '../src/bridge/windowEvents';
import { installFakeLauncher } from './kit/fakeLauncher';
import { advance, pressTwiceAtOnce, renderSettled } from './kit/render';
import { settings } from './kit/records';
import { cutPngBytes, SameTaskInflation } from './kit/skins';

async function renderSettings(fake = installFakeLauncher().answer('getSettings', settings()).answer('getDataPath', '/home/p/.local/share/PelluxLauncher')) {
  return { ...(await renderSettled(<SettingsPage />)), fake };
}

const field = (label: string) => screen.getByLabelText(label) as HTMLInputElement;
const saveButton = () => screen.getByRole('button', { name: /Enregistrer|Enregistré/ });

describe('settings form', () => {
  it('shows only its title until the settings arrive', async () => {
    const fake = installFakeLauncher().hold('getSettings').answer('getDataPath', '/d');
    await renderSettings(fake);
    expect(screen.getByRole('heading', { level: 1, name: 'Paramètres' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Enregistrer' })).toBeNull();
  });

  it('two presses of "Enregistrer" before the page draws again save once', async () => {
    const { fake } = await renderSettings();
    fake.hold('saveSettings');
    await pressTwiceAtOnce(saveButton().closest('form') as HTMLFormElement);
    expect(fake.callsOf('saveSettings')).toHaveLength(1);
  });

  it('shows the stored values and the data folder', async () => {
    await renderSettings();
    expect(field('RAM minimum (Mo)').value).toBe('2048');
    expect(field('RAM maximum (Mo)').value).toBe('8192');
    expect(field('Largeur').value).toBe('1280');
    expect(field('Hauteur').value).toBe('720');
    expect(field('Chemin Java').placeholder).toBe('Auto-détection');
    expect((screen.getByRole('switch', { name: 'Console Minecraft' }) as HTMLInputElement).checked).toBe(false);
    expect(screen.getByText('/home/p/.local/share/PelluxLauncher')).toBeTruthy();
  });

  it('sends the whole object back, takes the answer, and reads "✓ Enregistré" for 1500 ms', async () => {
    const { fake, user } = await renderSettings();
    fake.handle('saveSettings', (sent) => ({ ...(sent as object), javaPath: '/usr/bin/java' }));
    await user.clear(field('Largeur'));
    expect(field('Largeur').value).toBe('');
    await user.clear(field('RAM maximum (Mo)'));
    await user.type(field('RAM maximum (Mo)'), '4096');
    await user.click(screen.getByRole('switch', { name: 'Masquer Pellux en jeu' }));
    await user.click(saveButton());
    await advance();

    expect(fake.callsOf('saveSettings')).toEqual([
      [settings({ width: 0, memoryMaxMb: 4096, closeLauncherOnGameStart: true, microsoftClientId: 'client-id-of-the-player' })],
    ]);
    expect(field('Chemin Java').value).toBe('/usr/bin/java');
    expect(saveButton().textContent).toContain('✓ Enregistré');
    await advance(1499);
    expect(saveButton().textContent).toContain('✓ Enregistré');
    await advance(1);
    expect(saveButton().querySelector('.stable-label-text')!.textContent).toBe('Enregistrer');
  });

  it('saves on Enter in a field', async () => {
    const { fake, user } = await renderSettings();
    fake.answer('saveSettings', settings());
    await user.type(field('Chemin Java'), '/opt/java{Enter}');
    expect(fake.callsOf('saveSettings')).toEqual([[settings({ javaPath: '/opt/java' })]]);
  });

  it('a refused save shows the core text and keeps the edits', async () => {
    const { fake, user } = await renderSettings();
    fake.reject('saveSettings', 'Paramètres invalides: memoryMinMb');
    await user.clear(field('RAM minimum (Mo)'));
    await user.type(field('RAM minimum (Mo)'), '99999999999');
    await user.click(saveButton());
    await advance();
    const alert = screen.getByRole('alert');
    expect(alert.textContent).toBe('Paramètres invalides: memoryMinMb');
    // Beside the button, not at the top of the page out of view.
    expect(alert.parentElement).toBe(saveButton().parentElement);
    expect(saveButton().getAttribute('aria-describedby')).toBe(alert.id);
    expect(field('RAM minimum (Mo)').value).toBe('99999999999');
    expect(saveButton().querySelector('.stable-label-text')!.textContent).toBe('Enregistrer');

    fake.answer('saveSettings', settings());
    await user.click(saveButton());
    await advance();
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('a failed load shows the core text under the title', async () => {
    await renderSettings(installFakeLauncher().reject('getSettings', 'Lecture de settings.json impossible').answer('getDataPath', '/d'));
    expect(screen.getByRole('alert').textContent).toBe('Lecture de settings.json impossible');
    expect(screen.queryByRole('button', { name: 'Enregistrer' })).toBeNull();
  });
});

describe('appearance', () => {
  it('a preset applies, stores and announces the colour at once, without saving', async () => {
    const { fake, user } = await renderSettings();
    const announced = vi.fn((event: Event) => (event as CustomEvent).detail);
    window.addEventListener(WINDOW_EVENTS.themeColor, announced);
    await user.click(screen.getByRole('button', { name: 'Black & White' }));
    window.removeEventListener(WINDOW_EVENTS.themeColor, announced);

    const root = document.documentElement;
    expect(root.getAttribute('data-pellux-theme-mode')).toBe('bw');
    expect(root.style.getPropertyValue('--pellux-theme')).toBe('#f2f2f2');
    expect(root.style.getPropertyValue('--accent')).toBe('#f2f2f2');
    expect(localStorage.getItem(STORAGE_KEYS.themeColor)).toBe('#f2f2f2');
    expect(announced).toHaveReturnedWith('#f2f2f2');
    expect(screen.getByRole('button', { name: /Black & White/ }).getAttribute('aria-pressed')).toBe('true');
    expect(fake.callsOf('saveSettings')).toEqual([]);

    await user.click(screen.getByRole('button', { name: 'Bleu' }));
    expect(root.getAttribute('data-pellux-theme-mode')).toBe('color');
  });

  it('a stored #F2F2F2 shows the Black & White preset active; the reset button returns to green', async () => {
    localStorage.setItem(STORAGE_KEYS.themeColor, '#F2F2F2');
    const { user } = await renderSettings();
    expect(screen.getByRole('button', { name: /Black & White/ }).getAttribute('aria-pressed')).toBe('true');
    expect(field('Personnalisée').value).toBe('#f2f2f2');
    await user.click(screen.getByRole('button', { name: 'Réinitialiser en vert Pellux' }));
    expect(localStorage.getItem(STORAGE_KEYS.themeColor)).toBe('#8bd450');
    expect(screen.getByRole('button', { name: 'Pellux' }).getAttribute('aria-pressed')).toBe('true');
  });

  it('a cursor style applies and stores at once; "ACTIF" marks it', async () => {
    const { user } = await renderSettings();
    const banana = screen.getByRole('button', { name: /Banane/ });
    await user.click(banana);
    expect(document.documentElement.getAttribute('data-pellux-cursor')).toBe('banana');
    expect(localStorage.getItem(STORAGE_KEYS.cursorStyle)).toBe('banana');
    expect(within(banana).getByText('ACTIF')).toBeTruthy();
  });

  it('the Skin Studio switch stores its state and tells the shell', async () => {
    const { user } = await renderSettings();
    const changed = vi.fn();
    window.addEventListener(WINDOW_EVENTS.skinStudioVisibility, changed);
    await user.click(screen.getByRole('switch', { name: 'Skin Studio' }));
    window.removeEventListener(WINDOW_EVENTS.skinStudioVisibility, changed);
    expect(localStorage.getItem(STORAGE_KEYS.skinStudioVisible)).toBe('false');
    expect(changed).toHaveBeenCalledTimes(1);
  });
});

describe('custom cursor', () => {
  const JSDOM_READER = FileReader;
  // jsdom decodes no image and draws nothing, and reads megabytes slowly: a file reader that
  // reads at once, a fake image of a given size and a recording canvas.
  function stubImagePipeline(width: number, height: number, { realReader = false } = {}) {
    class FakeReader {
      result: string | null = null;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      readAsDataURL(file: File) {
        setTimeout(() => {
          this.result = `data:${file.type};base64,QUJD`;
          this.onload?.();
        }, 0);
      }
    }
    vi.stubGlobal('FileReader', realReader ? JSDOM_READER : FakeReader);
    class FakeImage {
      naturalWidth = width;
      naturalHeight = height;
      onload: (() => void) | null = null;
      onerror: (() => void) | null = null;
      set src(_value: string) {
        setTimeout(() => (width > 0 ? this.onload?.() : this.onerror?.()), 0);
      }
    }
    vi.stubGlobal('Image', FakeImage);
    const context = { drawImage: vi.fn(), imageSmoothingEnabled: false, imageSmoothingQuality: 'low' };
    vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockReturnValue(context as unknown as CanvasRenderingContext2D);
    vi.spyOn(HTMLCanvasElement.prototype, 'toDataURL').mockReturnValue('data:image/png;base64,CURSOR');
    return context;
  }

  const fileInput = (container: HTMLElement) => container.querySelector<HTMLInputElement>('input[type="file"]')!;

  it('accepts 4194304 bytes, draws the image at 28 x 14 and uses it', async () => {
    const context = stubImagePipeline(64, 32);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { container, user } = await renderSettings();
    expect(fileInput(container).accept).toBe('.png,.cur,.ico,image/png,image/x-icon');
    await user.upload(fileInput(container), new File([new Uint8Array(4194304)], 'epee.png', { type: 'image/png' }));
    await advance(10);

    expect(alert).not.toHaveBeenCalled();
    expect(context.drawImage).toHaveBeenCalledWith(expect.anything(), 2, 2, 28, 14);
    expect(context.imageSmoothingQuality).toBe('high');
    expect(localStorage.getItem(STORAGE_KEYS.cursorCustom)).toBe('data:image/png;base64,CURSOR');
    expect(localStorage.getItem(STORAGE_KEYS.cursorCustomName)).toBe('epee.png');
    expect(screen.getByText('epee.png')).toBeTruthy();
    expect(document.documentElement.getAttribute('data-pellux-cursor')).toBe('custom');
    expect(document.documentElement.style.getPropertyValue('--pellux-custom-cursor')).toBe(
      'url("data:image/png;base64,CURSOR") 4 4, auto',
    );
    expect(screen.getByRole('button', { name: 'Changer' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Utiliser' })).toBeTruthy();
  });

  it('refuses one byte more with "Le curseur doit faire moins de 4 Mo."', async () => {
    stubImagePipeline(64, 32);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { container, user } = await renderSettings();
    await user.upload(fileInput(container), new File([new Uint8Array(4194305)], 'big.png', { type: 'image/png' }));
    expect(alert).toHaveBeenCalledWith('Le curseur doit faire moins de 4 Mo.');
    expect(localStorage.getItem(STORAGE_KEYS.cursorCustom)).toBeNull();
    expect(screen.getByRole('button', { name: 'Ajouter le mien' })).toBeTruthy();
  });

  it('an image that cannot be decoded is refused with its own alert', async () => {
    stubImagePipeline(0, 0);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { container, user } = await renderSettings();
    await user.upload(fileInput(container), new File(['nope'], 'x.ico'));
    await advance(10);
    expect(alert).toHaveBeenCalledWith(
      'Cette image ne peut pas être utilisée comme curseur. Essaie un PNG, CUR ou ICO standard.',
    );
    expect(localStorage.getItem(STORAGE_KEYS.cursorCustom)).toBeNull();
  });

  it.each([
    ['a PNG whose image data stops halfway', new File([cutPngBytes(32, 32)], 'epee.png', { type: 'image/png' })],
    ['the same bytes named .ico', new File([cutPngBytes(32, 32)], 'epee.ico', { type: 'image/x-icon' })],
  ])('%s is refused with the cursor alert, drawn nowhere', async (_what, file) => {
    const context = stubImagePipeline(32, 32, { realReader: true });
    vi.stubGlobal('DecompressionStream', SameTaskInflation);
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { container } = await renderSettings();
    // jsdom's own file reader answers on real time.
    vi.useRealTimers();
    fireEvent.change(fileInput(container), { target: { files: [file] } });
    for (let i = 0; i < 100 && alert.mock.calls.length === 0; i += 1) await new Promise((done) => setTimeout(done, 20));
    expect(alert).toHaveBeenCalledWith('Cette image ne peut pas être utilisée comme curseur. Essaie un PNG, CUR ou ICO standard.');
    expect(context.drawImage).not.toHaveBeenCalled();
    expect(localStorage.getItem(STORAGE_KEYS.cursorCustom)).toBeNull();
  });

  it('"Utiliser" brings back the stored image after another style', async () => {
    localStorage.setItem(STORAGE_KEYS.cursorCustom, 'data:image/png;base64,OLD');
    localStorage.setItem(STORAGE_KEYS.cursorCustomName, 'old.png');
    const { user } = await renderSettings();
    await user.click(screen.getByRole('button', { name: /Pixel/ }));
    await user.click(screen.getByRole('button', { name: 'Utiliser' }));
    expect(document.documentElement.getAttribute('data-pellux-cursor')).toBe('custom');
    expect(document.documentElement.style.getPropertyValue('--pellux-custom-cursor')).toContain('OLD');
  });
});
