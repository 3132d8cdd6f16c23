// Real server-status peers for the launcher's probe tests (tests/server_profiles/status_peers_test.cpp).
//
//   node peer.mjs serve [--legacy-only] [--online N] [--max M]
//     A status server of minecraft-protocol for 1.20.4 (protocol 765) on a free port of 127.0.0.1.
//     Prints "port N", then one line per request: "status protocol=P host=H port=Q" for a modern
//     status exchange, "refused protocol=P host=H port=Q" for one it refuses, "legacy" for a legacy ping.
//     --legacy-only closes the connection on a modern status handshake, as servers before 1.7 do.
//   node peer.mjs modern PORT | node peer.mjs legacy PORT
//     minecraft-server-util's reading of the server at 127.0.0.1:PORT, as {"online":N,"max":M}.
import mc from 'minecraft-protocol'
import util from 'minecraft-server-util'

const [mode, ...rest] = process.argv.slice(2)
const option = (name, fallback) => {
  const at = rest.indexOf(name)
  return at === -1 ? fallback : Number(rest[at + 1])
}
const say = (line) => process.stdout.write(line + '\n')

if (mode === 'serve') {
  const legacyOnly = rest.includes('--legacy-only')
  const server = mc.createServer({
    host: '127.0.0.1',
    port: 0,
    version: '1.20.4',
    'online-mode': false,
    maxPlayers: option('--max', 20),
    motd: 'Pellux peer',
    // The callback form: answering false makes minecraft-protocol close the connection unanswered.
    beforePing: (response, client, answer) => {
      const seen = `protocol=${client.protocolVersion} host=${client.serverHost} port=${client.serverPort}`
      say(`${legacyOnly ? 'refused' : 'status'} ${seen}`)
      answer(null, legacyOnly ? false : response)
    }
  })
  server.playerCount = option('--online', 0)
  server.on('connection', (client) => client.on('legacy_server_list_ping', () => say('legacy')))
  server.on('listening', () => say(`port ${server.socketServer.address().port}`))
  process.on('SIGTERM', () => process.exit(0))
} else if (mode === 'modern' || mode === 'legacy') {
  const port = Number(rest[0])
  const read = mode === 'modern' ? util.status : util.statusLegacy
  const answer = await read('127.0.0.1', port, { timeout: 5000, enableSRV: false })
  say(JSON.stringify({ online: answer.players.online, max: answer.players.max }))
  process.exit(0)
} else {
  process.stderr.write('usage: node peer.mjs serve [--legacy-only] [--online N] [--max M] | modern PORT | legacy PORT\n')
  process.exit(2)
}
