import { describe, expect, it } from 'vitest';
import { openEntry, parseSecretEntry, sealDraft, secretEntrySummary, secretEntryText, type SecretDraft } from './secret-entry';

const DRAFT: SecretDraft = {
  label: ' Bank ',
  fields: [
    { name: 'Login', value: 'ann', hidden: false },
    { name: 'PIN', value: '4321', hidden: true },
    { name: 'Spare', value: '  ', hidden: false },
    { name: '', value: 'card 2', hidden: false },
  ],
  note: 'the blue card',
};

describe('secretEntrySummary', () => {
  it.each([
    ['a plain text', 'hello', null],
    ['JSON without the mark', '{"label":"Bank","fields":[]}', null],
    ['a field of the wrong shape', '{"org.zorv.brelk.secret":1,"label":"Bank","fields":[{"name":1,"value":"x"}]}', null],
    ['broken JSON', '{"org.zorv.brelk.secret":1,', null],
    ['the label alone', '{"org.zorv.brelk.secret":1,"label":"Wi-Fi","fields":[]}', '🔐 Wi-Fi'],
    [
      'label, visible fields and note',
      '{"org.zorv.brelk.secret":1,"label":"Bank","fields":[{"name":"Login","value":"ann"},{"name":"","value":"card 2"}],"note":"blue"}',
      '🔐 Bank · Login: ann · card 2 · blue',
    ],
  ])('%s', (_, text, summary) => {
    expect(secretEntrySummary(text)).toBe(summary);
  });
});

describe('sealed entries', () => {
  it('seal the hidden values under the code: neither the text nor its summary holds them', async () => {
    const text = secretEntryText(await sealDraft(DRAFT, '2468'));
    expect(text).not.toContain('4321');
    expect(secretEntrySummary(text)).toBe('🔐 Bank · Login: ann · card 2 · the blue card');
    const entry = parseSecretEntry(text);
    expect(entry?.fields.map((f) => f.name)).toEqual(['Login', 'PIN', '']);
    expect(await openEntry(entry!, '2468')).toEqual(new Map([[1, '4321']]));
    expect(await openEntry(entry!, '1111')).toBeNull();
  });

  it('two seals of one value differ, and a hidden field cannot go without a code', async () => {
    const a = await sealDraft(DRAFT, '2468');
    const b = await sealDraft(DRAFT, '2468');
    expect(a.fields[1].sealed?.data).not.toBe(b.fields[1].sealed?.data);
    await expect(sealDraft(DRAFT, null)).rejects.toThrow();
    const open = await sealDraft({ ...DRAFT, fields: [DRAFT.fields[0]] }, null);
    expect(open.fields).toEqual([{ name: 'Login', value: 'ann' }]);
  });
});
