// A new wisp's skill tree (the default list, seeded and shown as a map), experience told by the
// backend and celebrated, a planet unlocked from its details panel; then a game of chess against
// the wisp through the board (a legal move, the wisp's answer, a resignation that the record
// counts, a draw offer the wisp takes) and a game of two wisps that runs by itself.
const user = 'e2e-chess';
const password = 'Correct-Horse-42!';
const ipc = window.__WISPS_IPC__;

await createAccount(user, password);
const ids = {};
for (const name of ['Nova', 'Echo']) {
  const wisp = await makeWisp(user, password, name, { favoriteColor: name === 'Nova' ? '#00ff88' : '#ff66cc' });
  ids[name] = wisp.wisp_id;
}
await signInAgain(user, password, 2);

const openTab = async (label) => {
  const tab = await waitFor('the ' + label + ' tab', () =>
    [...document.querySelectorAll('button')].find((b) => visible(b) && b.textContent.trim().endsWith(label)));
  tab.click();
};
const rosterCard = (name) => waitFor('the roster card of ' + name, () =>
  [...document.querySelectorAll('aside[aria-label="Roster"] li')].find((li) => li.innerText.includes(name)));
const chooseWisp = async (name, ctrl = false) => {
  const card = await rosterCard(name);
  card.firstElementChild.dispatchEvent(new MouseEvent('click', { bubbles: true, ctrlKey: ctrl }));
};
const shown = (selector) => [...document.querySelectorAll(selector)].filter(visible);

// ---- skills ----
await openTab('Skills');
await textShown('Select a Wisp');
await chooseWisp('Nova');
await waitFor('the map of 142 nodes', () => shown('[data-screen="skills"] .react-flow__node').length === 142 && shown('[data-screen="skills"] .react-flow__node'));
const stored = await ipc.invoke('get_wisp_skills', { userId: user, wispId: ids.Nova });
if (!stored.success || stored.skills.length !== 141) throw new Error('the default list was not stored: ' + JSON.stringify(stored).slice(0, 200));
await waitFor('the Tools badge of 17', () => shown('[data-tools-badge]').some((b) => b.textContent.trim() === '17'));
await textShown('Core Tools (6)');

// The backend tells the chain watch of experience; the celebration shows it.
await ipc.invoke('start_event_watcher_cmd', { userId: user, wispId: ids.Nova, password });
await ipc.invoke('add_skill_xp', { userId: user, wispId: ids.Nova, skillId: 'board_games', xpAmount: 150, evidenceBlockId: null });
await waitFor('the experience toast', () => shown('[data-xp-toast="board_games"]').length === 1);
await textShown('+150 XP');

// The tree shows the new experience at its next load; the chess planet can now be unlocked.
await chooseWisp('Echo');
await chooseWisp('Nova');
await waitFor('the branch total of Board Games', () => shown('[data-branch-xp="board_games"]').some((b) => b.textContent.trim() === '150'));
const planet = await waitFor('the chess planet', () => shown('[data-node="planet"][data-skill-id="chess"]')[0]);
planet.click();
await waitFor('the details of Chess', () => shown('[data-skill-details="chess"]').length === 1);
await click('🔓 Unlock This Skill');
await waitFor('the unlock card', () => shown('[data-unlock-card="chess"]').length === 1);
await waitFor('the planet open on the map', () => shown('[data-node="planet"][data-skill-id="chess"][data-unlocked="true"]').length === 1);

// ---- chess against the wisp ----
await openTab('Games');
await chooseWisp('Nova');
await textShown('Chess Arena');
await click('White');
await click('Start Game');
await textShown('Your turn!');
const square = (sq) => waitFor('square ' + sq, () => document.getElementById('wisps-chess-square-' + sq));
(await square('e2')).click();
await waitFor('the legal targets of e2', () => document.getElementById('wisps-chess-square-e4').outerHTML.includes('radial-gradient'));
(await square('e4')).click();
// The wisp answers by itself half a second later: both moves are in the history.
await waitFor('the wisp\'s answer', () => shown('[data-move-count]').some((el) => el.textContent.trim() === '2'));
await textShown('Your turn!');
await click('Resign');
await textShown('Select 2 Wisps (Ctrl+Click) for Wisp vs Wisp mode');
const stats = await ipc.invoke('get_game_stats', { userId: user, wispId: ids.Nova, password, gameType: 'chess' });
if (stats.stats.total_games !== 1 || stats.stats.wins !== 1) throw new Error('the record did not count the game: ' + JSON.stringify(stats));

// ---- a draw the wisp takes ----
// The user offers a draw and moves; the wisp, level in material, takes it in place of a move, and
// the game leaves the board for the set-up card.
await click('White');
await click('Start Game');
await textShown('Your turn!');
await click('Offer Draw');
await textShown('Draw offered...');
(await square('e2')).click();
await waitFor('the legal targets of e2', () => document.getElementById('wisps-chess-square-e4').outerHTML.includes('radial-gradient'));
(await square('e4')).click();
await waitFor('the wisp taking the draw', () => shown('[data-game-status="completed"]').some((el) => el.innerText.includes('A draw it is. Good game!')));
await waitFor('the set-up card after the draw', () => byText('button', 'Start Game'));
const drawn = await ipc.invoke('get_game_stats', { userId: user, wispId: ids.Nova, password, gameType: 'chess' });
if (drawn.stats.total_games !== 2 || drawn.stats.draws !== 1) throw new Error('the record did not count the draw: ' + JSON.stringify(drawn));
if ((await ipc.invoke('get_game_state', { userId: user, wispId: ids.Nova, password })).has_active_game) throw new Error('the drawn game is still active');

// ---- two wisps play each other ----
await chooseWisp('Echo', true);
await click('Wisp vs Wisp');
await click('Start Game');
// A simple mover can mate (or stalemate) within a few moves now and then: a finished game counts.
await waitFor('the wisps\' moves', () => shown('[data-move-count]').some((el) => Number(el.textContent.trim()) >= 6) ||
  shown('[data-game-status="completed"] [data-move-count]').some((el) => Number(el.textContent.trim()) >= 4));
