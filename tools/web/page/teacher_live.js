// The teacher's "Now playing": the class's running games, asked of the server every
// second and shown in the table, each with a link to watch it.
(function () {
  'use strict';

  const EveryMs = 1000;

  function since(seconds) {
    if (seconds < 60) return seconds + ' s ago';
    if (seconds < 3600) return Math.floor(seconds / 60) + ' min ago';
    return Math.floor(seconds / 3600) + ' h ago';
  }

  function cell(text) {
    const td = document.createElement('td');
    td.textContent = text;
    return td;
  }

  function row(game) {
    const tr = document.createElement('tr');
    tr.dataset.game = String(game.game);
    // Before a player signs in, the child's column says where the game is.
    const child = cell(game.name === null ? game.doing : game.name);
    if (game.name === null) child.classList.add('nobody');
    tr.append(child, cell(game.doing), cell(game.level || ''), cell(game.problem === null ? '' : String(game.problem)),
      cell(game.name === null ? '' : String(game.tries)), cell(game.name === null ? '' : String(game.points)),
      cell(since(game.idleSeconds)), cell(game.connected ? 'connected' : 'waiting for the page'));
    const watch = document.createElement('td');
    const link = document.createElement('a');
    link.href = 'watch?game=' + encodeURIComponent(game.game);
    link.textContent = game.watched ? 'Watch (watched)' : 'Watch';
    link.className = 'watch';
    watch.append(link);
    tr.append(watch);
    return tr;
  }

  function show(answer) {
    document.getElementById('live-class').textContent = 'Class: ' + answer.class;
    const table = document.getElementById('live-games');
    const status = document.getElementById('live-status');
    const count = answer.games.length;
    status.textContent = count === 0 ? 'No one is playing just now.' : count === 1 ? 'One game is running.' : count + ' games are running.';
    table.hidden = count === 0;
    table.tBodies[0].replaceChildren(...answer.games.map(row));
  }

  async function ask() {
    try {
      const answer = await fetch('now.json', { cache: 'no-store', credentials: 'same-origin' });
      if (answer.status === 403) {
        location.href = new URL('../teacher', location.href).href;
        return;
      }
      if (answer.ok) show(await answer.json());
    } catch (error) {
      document.getElementById('live-status').textContent = 'The class server cannot be reached just now.';
    }
    setTimeout(ask, EveryMs);
  }

  ask();
})();
