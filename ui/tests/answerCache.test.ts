import { describe, expect, it } from 'vitest';
import { answerCache } from '../src/social/answerCache';

describe('answerCache', () => {
  const counting = () => {
    const asked: string[] = [];
    const load = (url: string) => {
      asked.push(url);
      return url.includes('bad') ? Promise.reject(new Error('Image invalide')) : Promise.resolve(`data:${url}`);
    };
    return { asked, load };
  };

  it('asks once for a picture drawn again, also while the first answer is on its way', async () => {
    const { asked, load } = counting();
    const cached = answerCache(load, 2);
    const first = cached('a');
    expect(await cached('a')).toBe('data:a');
    expect(await first).toBe('data:a');
    expect(asked).toEqual(['a']);
  });

  it('keeps only the last pictures drawn, the one drawn again counting as the newest', async () => {
    const { asked, load } = counting();
    const cached = answerCache(load, 2);
    await cached('a');
    await cached('b');
    await cached('a'); // a is newer than b now
    await cached('c'); // b goes
    await cached('a');
    await cached('b');
    expect(asked).toEqual(['a', 'b', 'c', 'b']);
  });

  it('asks again after a failure', async () => {
    const { asked, load } = counting();
    const cached = answerCache(load, 2);
    await expect(cached('bad')).rejects.toThrow('Image invalide');
    await expect(cached('bad')).rejects.toThrow('Image invalide');
    expect(asked).toEqual(['bad', 'bad']);
  });
});
