/**
 * The core's answers for the pictures and skins of a conversation, kept while their rows come and
 * go as the list scrolls, so that a row drawn again asks nothing again. Only the last `keep` are
 * kept: memory follows what is in view, not the conversation's length. A failure is not kept, so
 * the next drawing asks again.
 */
export function answerCache<T>(load: (url: string) => Promise<T>, keep = 16): (url: string) => Promise<T> {
  const answers = new Map<string, Promise<T>>();
  return (url) => {
    let answer = answers.get(url);
    if (answer) {
      answers.delete(url);
    } else {
      answer = load(url);
      answer.catch(() => {
        if (answers.get(url) === answer) answers.delete(url);
      });
    }
    answers.set(url, answer);
    for (const oldest of answers.keys()) {
      if (answers.size <= keep) break;
      answers.delete(oldest);
    }
    return answer;
  };
}
