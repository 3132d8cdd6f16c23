const SPLASH_ID = 'pellux-preboot';
const FADE_DELAY_MS = 650;
// The fade lasts 0.24 s; the element leaves the document just after it.
const REMOVE_DELAY_MS = 260;

/** Removes the start-up splash at once (windows that show no shell). */
export function removeSplash(): void {
  document.getElementById(SPLASH_ID)?.remove();
}

/**
 * Fades the splash out a fixed time after the shell mounted. The returned function cancels the
 * fade while it has not started; once it has, the removal always follows.
 */
export function dismissSplash(): () => void {
  const fadeTimer = window.setTimeout(() => {
    const splash = document.getElementById(SPLASH_ID);
    if (!splash) return;
    splash.classList.add('hide');
    window.setTimeout(() => splash.remove(), REMOVE_DELAY_MS);
  }, FADE_DELAY_MS);
  return () => window.clearTimeout(fadeTimer);
}
