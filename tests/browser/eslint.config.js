// The report page's script and its browser test, linted as code.
import js from '@eslint/js';

const browser = { document: 'readonly', window: 'readonly', getComputedStyle: 'readonly',
  requestAnimationFrame: 'readonly', Node: 'readonly', atob: 'readonly',
  setTimeout: 'readonly' };
const node = { process: 'readonly', Buffer: 'readonly', console: 'readonly' };

export default [
  js.configs.recommended,
  {
    files: ['src/writers/html/page/*.js'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'script', globals: browser },
    rules: { strict: ['error', 'function'], 'no-implicit-globals': 'error', eqeqeq: 'error' },
  },
  {
    files: ['tests/browser/*.mjs'],
    languageOptions: { ecmaVersion: 2022, sourceType: 'module', globals: { ...node, ...browser } },
    rules: { eqeqeq: 'error' },
  },
];
