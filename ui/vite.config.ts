import { readFileSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

const logoPath = new URL('./src/assets/pelluxlauncher.png', import.meta.url);

// The logo also answers under a fixed root name: the splash masks with it before any script runs.
function fixedLogoRoute(): Plugin {
  return {
    name: 'pellux-fixed-logo-route',
    apply: 'build',
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: 'pelluxlauncher.png', source: readFileSync(logoPath) });
    },
  };
}

export default defineConfig({
  base: '/',
  plugins: [react(), fixedLogoRoute()],
  build: {
    outDir: 'dist',
    emptyOutDir: true,
    // Every image stays a file of its own: the embedded table serves them by route.
    assetsInlineLimit: 0,
    // The splash's mask names the fixed route, which the plugin above provides.
    rolldownOptions: {
      external: ['/pelluxlauncher.png'],
      // The launcher page, and the embedded skin editor served under /ncs/.
      input: {
        index: fileURLToPath(new URL('./index.html', import.meta.url)),
        ncs: fileURLToPath(new URL('./ncs/index.html', import.meta.url)),
      },
    },
  },
});
