"""A 4 x 4 sliding-puzzle solver for the end-to-end tests: weighted A* on
Manhattan distance plus linear conflicts. Not optimal, but quick in plain
Python for the boards a 1000-attempt scramble makes, and a shorter solution
means fewer clicks on the real window.

Boards are tuples of 16 tile numbers, row-major; 15 is the gap. A solution
is the list of cells to click, in order: each click slides that cell's tile
into the gap.
"""
import heapq

GAP = 15
_NEIGHBOURS = []
for _cell in range(16):
    _c, _r = _cell % 4, _cell // 4
    _n = []
    if _c > 0:
        _n.append(_cell - 1)
    if _c < 3:
        _n.append(_cell + 1)
    if _r > 0:
        _n.append(_cell - 4)
    if _r < 3:
        _n.append(_cell + 4)
    _NEIGHBOURS.append(tuple(_n))


def _manhattan(board):
    total = 0
    for cell, tile in enumerate(board):
        if tile != GAP:
            total += abs(cell % 4 - tile % 4) + abs(cell // 4 - tile // 4)
    return total


def _conflicts(board):
    """Tiles in their goal row (or column) but in the wrong order there must
    step aside: two extra moves for each beyond the longest in-order run."""
    extra = 0
    for line in range(4):
        row = [t for t in (board[line * 4 + c] for c in range(4))
               if t != GAP and t // 4 == line]
        col = [t for t in (board[r * 4 + line] for r in range(4))
               if t != GAP and t % 4 == line]
        for keys in ([t % 4 for t in row], [t // 4 for t in col]):
            if not keys:
                continue
            best = [1] * len(keys)
            for i in range(len(keys)):
                for j in range(i):
                    if keys[j] < keys[i] and best[j] + 1 > best[i]:
                        best[i] = best[j] + 1
            extra += 2 * (len(keys) - max(best))
    return extra


def heuristic(board):
    return _manhattan(board) + _conflicts(board)


def solvable(board):
    tiles = [t for t in board if t != GAP]
    inversions = sum(1 for i in range(len(tiles)) for j in range(i + 1, len(tiles))
                     if tiles[i] > tiles[j])
    gap_row_from_bottom = 4 - board.index(GAP) // 4
    return (inversions + gap_row_from_bottom) % 2 == 1


def solve(board, weight=2.5, max_nodes=400000):
    """Cells to click to solve board, or None when the search gives up."""
    board = tuple(board)
    goal = tuple(range(16))
    if board == goal:
        return []
    if not solvable(board):
        return None
    start_h = heuristic(board)
    frontier = [(weight * start_h, 0, board, board.index(GAP))]
    parent = {board: None}
    cost = {board: 0}
    expanded = 0
    while frontier and expanded < max_nodes:
        _, g, state, gap = heapq.heappop(frontier)
        if cost.get(state) != g:
            continue
        if state == goal:
            moves = []
            while parent[state] is not None:
                prev, cell = parent[state]
                moves.append(cell)
                state = prev
            return moves[::-1]
        expanded += 1
        for cell in _NEIGHBOURS[gap]:
            nxt = list(state)
            nxt[gap], nxt[cell] = nxt[cell], GAP
            nxt = tuple(nxt)
            if nxt in cost and cost[nxt] <= g + 1:
                continue
            cost[nxt] = g + 1
            parent[nxt] = (state, cell)
            heapq.heappush(frontier, (g + 1 + weight * heuristic(nxt), g + 1, nxt, cell))
    return None


def solve_any(board):
    """Tries ever greedier searches until one finds a solution."""
    for weight in (2.5, 4.0, 8.0):
        moves = solve(board, weight)
        if moves is not None:
            return moves
    return None


def apply(board, cell):
    board = list(board)
    gap = board.index(GAP)
    if cell in _NEIGHBOURS[gap]:
        board[gap], board[cell] = board[cell], GAP
    return tuple(board)
