-- The selects of every table's default statement set, as this plug-in runs them; compiled in. The
-- persistence framework sends these statements by name, in the Firebird dialect, and the plug-in
-- runs the text given here under that name instead. Each entry is a line "-- NAME" followed by the
-- statement, which ends with ";". <<TABLE>> stands for the table's name; the marks "?" take the
-- statement's arguments in the order of its argument names (PK, or PK_LOW and PK_HIGH).
--
-- The Firebird forms that lock the rows they read ("FOR UPDATE OF") read here without the clause: a
-- write takes SQLite's lock on the whole file when it begins. The default writes and the generator
-- statements have no entry: the facade does their work itself.

-- SELECT_LARGEST_PRIMARY_KEY
SELECT MAX(PK) AS MAX FROM <<TABLE>>;

-- SELECT_SINGLE_FOR_CURSOR
SELECT * FROM <<TABLE>> WHERE PK = ?;

-- SELECT_FOR_CURSOR
SELECT * FROM <<TABLE>> WHERE PK >= ? AND PK <= ? ORDER BY PK ASC;

-- FAST_SELECT_FWD_PK_RANGE
SELECT * FROM <<TABLE>> WHERE PK >= ? AND PK <= ? ORDER BY PK ASC;

-- FAST_SELECT_BWD_PK_RANGE
SELECT * FROM <<TABLE>> WHERE PK >= ? AND PK <= ? ORDER BY PK DESC;

-- FAST_SELECT_PK
SELECT * FROM <<TABLE>> WHERE PK = ?;

-- FAST_SELECT_PK_LT
SELECT * FROM <<TABLE>> WHERE PK < ? ORDER BY PK DESC;

-- FAST_SELECT_PK_GT
SELECT * FROM <<TABLE>> WHERE PK > ? ORDER BY PK ASC;

-- SELECT_WITH_PRIMARY_KEY
SELECT * FROM <<TABLE>> WHERE PK = ?;

-- SELECT_PK_RANGE
SELECT * FROM <<TABLE>> WHERE PK >= ? AND PK <= ? ORDER BY PK ASC;

-- SELECT_PK_LOWER_BOUND
SELECT * FROM <<TABLE>> WHERE PK = (SELECT MIN(PK) FROM <<TABLE>>);

-- SELECT_PK_UPPER_BOUND
SELECT * FROM <<TABLE>> WHERE PK = (SELECT MAX(PK) FROM <<TABLE>>);
