import { defineConfig, mergeConfig } from 'vitest/config';
import viteConfig from './vite.config.ts';

// Page tests: jsdom in place of the webview, the shared fake bridge from tests/kit.
export default mergeConfig(
  viteConfig,
  defineConfig({
    test: {
      environment: 'jsdom',
      include: ['tests/**/*.test.{ts,tsx}'],
      setupFiles: ['tests/kit/setup.ts'],
      // Stylesheets stay empty in page tests, except those a test reads as text.
      css: { include: [/\.css\?raw$/] },
      // Time runs on fake clocks; this only bounds a loaded machine's wall time.
      testTimeout: 30000,
    },
  }),
);
