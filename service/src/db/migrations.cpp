/*
 * Brings a koravel database, SQLite or PostgreSQL, from whatever version it records up to the
 * newest one this program knows, by running numbered SQL texts in order. SQLite takes the four
 * base steps one by one and then the later ones; PostgreSQL gets those four as a single base text
 * and then shares the numbering of the later steps. The place of a text in its table is its
 * number, so the tables, the newest version and the index arithmetic in the two runners depend on
 * one another. The version is stored in the database itself, in SQLite's user_version or a one-row
 * PostgreSQL table, and is read and written in the same transaction as the schema change.
 * Database's constructor calls in here before other threads can ask the object for connections.
 */
#include "db/migrations.h"

#include <iterator>
#include <stdexcept>
#include <string>

namespace koravel::db {

namespace {

// Each entry brings the schema from version i to i + 1. Never edit a released step: append one.
const char* const _steps[] = {
    // 1: accounts, sessions, herd, care, reproduction, notifications
    R"SQL(
CREATE TABLE farms (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  username TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX users_farm ON users(farm_id);
CREATE TABLE login_failures (
  email_key TEXT PRIMARY KEY,
  failures INTEGER NOT NULL,
  last_failed_at INTEGER NOT NULL
);
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  remember_me INTEGER NOT NULL,
  created_at INTEGER NOT NULL,
  expires_at INTEGER NOT NULL,
  revoked_at INTEGER
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  created_at INTEGER NOT NULL,
  rotated_at INTEGER
);
CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id);
CREATE TABLE animals (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  animal_no TEXT NOT NULL,
  animal_no_key TEXT NOT NULL,
  ear_tag_no TEXT NOT NULL,
  ear_tag_key TEXT NOT NULL,
  farm_no TEXT,
  birth_date TEXT,
  gender TEXT CHECK (gender IN ('FEMALE', 'MALE')),
  purpose TEXT NOT NULL CHECK (purpose IN ('BREEDING', 'FATTENING')),
  magnet_applied INTEGER NOT NULL DEFAULT 0,
  magnet_applied_at TEXT,
  status TEXT NOT NULL CHECK (status IN ('ALIVE', 'SOLD', 'DEAD')),
  status_changed_at TEXT,
  mother_id TEXT REFERENCES animals(id) ON DELETE SET NULL,
  calving_count INTEGER NOT NULL DEFAULT 0,
  dry_off_date TEXT,
  expected_calving_date TEXT,
  pregnancy_event_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (farm_id, animal_no_key),
  UNIQUE (farm_id, ear_tag_key)
);
CREATE INDEX animals_order ON animals(farm_id, length(animal_no), animal_no, id);
CREATE INDEX animals_mother ON animals(mother_id);
CREATE TABLE care_types (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('VACCINE', 'VITAMIN')),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  interval_days INTEGER NOT NULL,
  reminder_interval_days INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE (farm_id, kind, name_key)
);
CREATE TABLE care_records (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('VACCINE', 'VITAMIN')),
  type_id TEXT NOT NULL REFERENCES care_types(id) ON DELETE CASCADE,
  animal_id TEXT NOT NULL REFERENCES animals(id) ON DELETE CASCADE,
  given_date TEXT NOT NULL,
  next_due_date TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX care_records_animal ON care_records(animal_id, kind, given_date);
CREATE INDEX care_records_type ON care_records(type_id, animal_id, given_date);
CREATE INDEX care_records_due ON care_records(farm_id, next_due_date);
CREATE TABLE reproductive_events (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  animal_id TEXT NOT NULL REFERENCES animals(id) ON DELETE CASCADE,
  event_type TEXT NOT NULL CHECK (event_type IN ('INSEMINATION', 'BIRTH')),
  event_date TEXT NOT NULL,
  confirmed INTEGER,
  semen_breed TEXT,
  calf_gender TEXT CHECK (calf_gender IN ('FEMALE', 'MALE')),
  calf_animal_id TEXT REFERENCES animals(id) ON DELETE SET NULL,
  created_seq INTEGER NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX reproductive_events_animal ON reproductive_events(animal_id, event_date);
CREATE INDEX reproductive_events_calf ON reproductive_events(calf_animal_id);
CREATE INDEX reproductive_events_farm ON reproductive_events(farm_id, event_date);
CREATE TABLE notifications (
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  id TEXT NOT NULL UNIQUE,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  reference_id TEXT,
  animal_id TEXT REFERENCES animals(id) ON DELETE CASCADE,
  dedupe_key TEXT NOT NULL,
  read_at TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (farm_id, dedupe_key)
);
CREATE INDEX notifications_farm ON notifications(farm_id, seq);
CREATE INDEX notifications_animal ON notifications(animal_id);
CREATE INDEX notifications_reference ON notifications(reference_id);
)SQL",
    // 2: sign-in throttling per (e-mail, peer) and per time window, and the answers of POSTs made with an
    //    Idempotency-Key (kept 24 hours, gone with the account)
    R"SQL(
CREATE TABLE login_attempts (
  email_key TEXT NOT NULL,
  peer TEXT NOT NULL,
  failures INTEGER NOT NULL,
  last_failed_at INTEGER NOT NULL,
  PRIMARY KEY (email_key, peer)
);
CREATE TABLE rate_windows (
  bucket TEXT PRIMARY KEY,
  window_start INTEGER NOT NULL,
  count INTEGER NOT NULL
);
CREATE TABLE idempotent_answers (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  idempotency_key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  status INTEGER NOT NULL,
  content_type TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at INTEGER NOT NULL,
  PRIMARY KEY (user_id, idempotency_key)
);
CREATE INDEX idempotent_answers_age ON idempotent_answers(created_at);
)SQL",
    // 3: finance. Milk days, monthly and yearly expenses with their categories, debts and their movements.
    // Amounts are integers (kuruş, thousandths of a litre, hundredths of a percent); lists keep the
    // order of insertion (rowid). Every farm has default categories, made by the trigger for new farms
    // and below for the farms that already exist; only the default "Yem" category is the feed one.
    R"SQL(
CREATE TABLE expense_categories (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  is_feed INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX expense_categories_farm ON expense_categories(farm_id);
CREATE TABLE yearly_expense_categories (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX yearly_expense_categories_farm ON yearly_expense_categories(farm_id);
CREATE TABLE milk_yields (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  day TEXT NOT NULL,
  liters_milli INTEGER NOT NULL CHECK (liters_milli >= 0),
  price_kurus INTEGER NOT NULL CHECK (price_kurus > 0),
  fat_centi INTEGER,
  protein_centi INTEGER,
  animal_count INTEGER,
  note TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (farm_id, day)
);
CREATE TABLE expenses (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  category_id TEXT NOT NULL REFERENCES expense_categories(id) ON DELETE CASCADE,
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  expense_date TEXT NOT NULL,
  description TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX expenses_farm_date ON expenses(farm_id, expense_date);
CREATE INDEX expenses_category ON expenses(category_id, expense_date);
CREATE TABLE yearly_expenses (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  category_id TEXT NOT NULL REFERENCES yearly_expense_categories(id) ON DELETE CASCADE,
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  year INTEGER NOT NULL,
  description TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX yearly_expenses_farm_year ON yearly_expenses(farm_id, year);
CREATE INDEX yearly_expenses_category ON yearly_expenses(category_id);
CREATE TABLE debts (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  category_id TEXT REFERENCES expense_categories(id) ON DELETE SET NULL,
  linked_since TEXT,
  opening_kurus INTEGER NOT NULL CHECK (opening_kurus >= 0),
  created_at TEXT NOT NULL
);
CREATE INDEX debts_farm ON debts(farm_id);
CREATE INDEX debts_category ON debts(category_id);
CREATE TABLE debt_transactions (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  debt_id TEXT NOT NULL REFERENCES debts(id) ON DELETE CASCADE,
  type TEXT NOT NULL CHECK (type IN ('PURCHASE', 'PAYMENT')),
  amount_kurus INTEGER NOT NULL CHECK (amount_kurus > 0),
  tx_date TEXT NOT NULL,
  description TEXT,
  expense_id TEXT REFERENCES expenses(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  UNIQUE (debt_id, expense_id)
);
CREATE INDEX debt_transactions_farm ON debt_transactions(farm_id);
CREATE INDEX debt_transactions_expense ON debt_transactions(expense_id);
CREATE TRIGGER farms_finance_defaults AFTER INSERT ON farms BEGIN
  INSERT INTO expense_categories (id, farm_id, name, is_default, is_feed, created_at)
  SELECT lower(hex(randomblob(16))), NEW.id, d.name, 1, d.feed, NEW.created_at FROM (
    SELECT 'Yem' AS name, 1 AS feed UNION ALL SELECT 'Veteriner ve İlaç', 0 UNION ALL SELECT 'Elektrik', 0
    UNION ALL SELECT 'Su', 0 UNION ALL SELECT 'İşçilik', 0 UNION ALL SELECT 'Yakıt', 0
    UNION ALL SELECT 'Bakım ve Onarım', 0 UNION ALL SELECT 'Diğer', 0) d;
  INSERT INTO yearly_expense_categories (id, farm_id, name, is_default, created_at)
  SELECT lower(hex(randomblob(16))), NEW.id, d.name, 1, NEW.created_at FROM (
    SELECT 'Saman' AS name UNION ALL SELECT 'Arazi Kirası' UNION ALL SELECT 'Sigorta'
    UNION ALL SELECT 'Vergi ve Harçlar' UNION ALL SELECT 'Diğer') d;
END;
INSERT INTO expense_categories (id, farm_id, name, is_default, is_feed, created_at)
SELECT lower(hex(randomblob(16))), f.id, d.name, 1, d.feed, f.created_at FROM farms f, (
  SELECT 1 AS k, 'Yem' AS name, 1 AS feed UNION ALL SELECT 2, 'Veteriner ve İlaç', 0 UNION ALL SELECT 3, 'Elektrik', 0
  UNION ALL SELECT 4, 'Su', 0 UNION ALL SELECT 5, 'İşçilik', 0 UNION ALL SELECT 6, 'Yakıt', 0
  UNION ALL SELECT 7, 'Bakım ve Onarım', 0 UNION ALL SELECT 8, 'Diğer', 0) d ORDER BY f.id, d.k;
INSERT INTO yearly_expense_categories (id, farm_id, name, is_default, created_at)
SELECT lower(hex(randomblob(16))), f.id, d.name, 1, f.created_at FROM farms f, (
  SELECT 1 AS k, 'Saman' AS name UNION ALL SELECT 2, 'Arazi Kirası' UNION ALL SELECT 3, 'Sigorta'
  UNION ALL SELECT 4, 'Vergi ve Harçlar' UNION ALL SELECT 5, 'Diğer') d ORDER BY f.id, d.k;
)SQL",
    // 4: the signing key each session began under (sessions without one are given the current key at
    //    start); the farm's animals and records counted by triggers for the quotas (the default
    //    categories every farm gets are not the farmer's records); the indexes that sweep sign-in
    //    failures and rate windows by age and count a peer's failure records.
    R"SQL(
ALTER TABLE sessions ADD COLUMN key_id TEXT;
ALTER TABLE farms ADD COLUMN animal_count INTEGER NOT NULL DEFAULT 0;
ALTER TABLE farms ADD COLUMN record_count INTEGER NOT NULL DEFAULT 0;
UPDATE farms SET animal_count = (SELECT count(*) FROM animals WHERE farm_id = farms.id),
  record_count = (SELECT count(*) FROM care_types WHERE farm_id = farms.id)
    + (SELECT count(*) FROM care_records WHERE farm_id = farms.id)
    + (SELECT count(*) FROM reproductive_events WHERE farm_id = farms.id)
    + (SELECT count(*) FROM milk_yields WHERE farm_id = farms.id)
    + (SELECT count(*) FROM expense_categories WHERE farm_id = farms.id AND is_default = 0)
    + (SELECT count(*) FROM yearly_expense_categories WHERE farm_id = farms.id AND is_default = 0)
    + (SELECT count(*) FROM expenses WHERE farm_id = farms.id)
    + (SELECT count(*) FROM yearly_expenses WHERE farm_id = farms.id)
    + (SELECT count(*) FROM debts WHERE farm_id = farms.id)
    + (SELECT count(*) FROM debt_transactions WHERE farm_id = farms.id);
CREATE TRIGGER animals_counted AFTER INSERT ON animals BEGIN
  UPDATE farms SET animal_count = animal_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER animals_uncounted AFTER DELETE ON animals BEGIN
  UPDATE farms SET animal_count = animal_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER care_types_counted AFTER INSERT ON care_types BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER care_types_uncounted AFTER DELETE ON care_types BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER care_records_counted AFTER INSERT ON care_records BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER care_records_uncounted AFTER DELETE ON care_records BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER reproductive_events_counted AFTER INSERT ON reproductive_events BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER reproductive_events_uncounted AFTER DELETE ON reproductive_events BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER milk_yields_counted AFTER INSERT ON milk_yields BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER milk_yields_uncounted AFTER DELETE ON milk_yields BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER expense_categories_counted AFTER INSERT ON expense_categories WHEN NEW.is_default = 0 BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER expense_categories_uncounted AFTER DELETE ON expense_categories WHEN OLD.is_default = 0 BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER yearly_expense_categories_counted AFTER INSERT ON yearly_expense_categories WHEN NEW.is_default = 0 BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER yearly_expense_categories_uncounted AFTER DELETE ON yearly_expense_categories WHEN OLD.is_default = 0 BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER expenses_counted AFTER INSERT ON expenses BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER expenses_uncounted AFTER DELETE ON expenses BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER yearly_expenses_counted AFTER INSERT ON yearly_expenses BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER yearly_expenses_uncounted AFTER DELETE ON yearly_expenses BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER debts_counted AFTER INSERT ON debts BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER debts_uncounted AFTER DELETE ON debts BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER debt_transactions_counted AFTER INSERT ON debt_transactions BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER debt_transactions_uncounted AFTER DELETE ON debt_transactions BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE INDEX login_attempts_peer ON login_attempts(peer, last_failed_at);
CREATE INDEX login_attempts_age ON login_attempts(last_failed_at);
CREATE INDEX rate_windows_age ON rate_windows(window_start);
)SQL",
};

// PostgreSQL databases start from nothing: one base step brings an empty database to the same schema
// as SQLite's steps 1 to 4 (version 4); later steps are written for both. Days are DATE, money and
// instants in seconds BIGINT, instants as texts stay ISO texts in UTC (as the API shows them), flags
// are integers 0/1 as in SQLite. The lists that keep the order of insertion have an identity column
// `seq` where SQLite has its rowid.
const int _postgresBaseVersion = 4;
// Only a database without a stored version gets this text, so it has no backfill for existing
// farms: there are none, and the farms trigger covers new ones. Such a farm gets 8 expense and 5
// yearly categories, but record_count stays 0, because the counting triggers on those tables fire
// only when is_default is 0. Those two tables need separate insert and delete triggers since a
// WHEN condition may not use NEW on a delete or OLD on an insert; elsewhere one trigger branches
// on TG_OP. Later PostgreSQL steps call koravel_count_record by name, so the function has to keep
// that name and meaning.
const char* const _postgresBase = R"SQL(
CREATE TABLE farms (
  id TEXT PRIMARY KEY,
  name TEXT NOT NULL,
  created_at TEXT NOT NULL,
  animal_count BIGINT NOT NULL DEFAULT 0,
  record_count BIGINT NOT NULL DEFAULT 0
);
CREATE TABLE users (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  email TEXT NOT NULL,
  email_key TEXT NOT NULL UNIQUE,
  username TEXT NOT NULL,
  password_hash TEXT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX users_farm ON users(farm_id);
CREATE TABLE login_failures (
  email_key TEXT PRIMARY KEY,
  failures BIGINT NOT NULL,
  last_failed_at BIGINT NOT NULL
);
CREATE TABLE sessions (
  id TEXT PRIMARY KEY,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  remember_me INTEGER NOT NULL,
  created_at BIGINT NOT NULL,
  expires_at BIGINT NOT NULL,
  revoked_at BIGINT,
  key_id TEXT
);
CREATE INDEX sessions_user ON sessions(user_id);
CREATE TABLE refresh_tokens (
  token_hash TEXT PRIMARY KEY,
  session_id TEXT NOT NULL REFERENCES sessions(id) ON DELETE CASCADE,
  created_at BIGINT NOT NULL,
  rotated_at BIGINT
);
CREATE INDEX refresh_tokens_session ON refresh_tokens(session_id);
CREATE TABLE animals (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  animal_no TEXT NOT NULL,
  animal_no_key TEXT NOT NULL,
  ear_tag_no TEXT NOT NULL,
  ear_tag_key TEXT NOT NULL,
  farm_no TEXT,
  birth_date DATE,
  gender TEXT CHECK (gender IN ('FEMALE', 'MALE')),
  purpose TEXT NOT NULL CHECK (purpose IN ('BREEDING', 'FATTENING')),
  magnet_applied INTEGER NOT NULL DEFAULT 0,
  magnet_applied_at DATE,
  status TEXT NOT NULL CHECK (status IN ('ALIVE', 'SOLD', 'DEAD')),
  status_changed_at DATE,
  mother_id TEXT REFERENCES animals(id) ON DELETE SET NULL,
  calving_count BIGINT NOT NULL DEFAULT 0,
  dry_off_date DATE,
  expected_calving_date DATE,
  pregnancy_event_id TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (farm_id, animal_no_key),
  UNIQUE (farm_id, ear_tag_key)
);
CREATE INDEX animals_order ON animals(farm_id, length(animal_no), animal_no, id);
CREATE INDEX animals_mother ON animals(mother_id);
CREATE TABLE care_types (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('VACCINE', 'VITAMIN')),
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  interval_days BIGINT NOT NULL,
  reminder_interval_days BIGINT NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL,
  UNIQUE (farm_id, kind, name_key)
);
CREATE TABLE care_records (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  kind TEXT NOT NULL CHECK (kind IN ('VACCINE', 'VITAMIN')),
  type_id TEXT NOT NULL REFERENCES care_types(id) ON DELETE CASCADE,
  animal_id TEXT NOT NULL REFERENCES animals(id) ON DELETE CASCADE,
  given_date DATE NOT NULL,
  next_due_date DATE NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX care_records_animal ON care_records(animal_id, kind, given_date);
CREATE INDEX care_records_type ON care_records(type_id, animal_id, given_date);
CREATE INDEX care_records_due ON care_records(farm_id, next_due_date);
CREATE TABLE reproductive_events (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  animal_id TEXT NOT NULL REFERENCES animals(id) ON DELETE CASCADE,
  event_type TEXT NOT NULL CHECK (event_type IN ('INSEMINATION', 'BIRTH')),
  event_date DATE NOT NULL,
  confirmed INTEGER,
  semen_breed TEXT,
  calf_gender TEXT CHECK (calf_gender IN ('FEMALE', 'MALE')),
  calf_animal_id TEXT REFERENCES animals(id) ON DELETE SET NULL,
  created_seq BIGINT NOT NULL,
  created_at TEXT NOT NULL
);
CREATE INDEX reproductive_events_animal ON reproductive_events(animal_id, event_date);
CREATE INDEX reproductive_events_calf ON reproductive_events(calf_animal_id);
CREATE INDEX reproductive_events_farm ON reproductive_events(farm_id, event_date);
CREATE TABLE notifications (
  seq BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
  id TEXT NOT NULL UNIQUE,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  type TEXT NOT NULL,
  title TEXT NOT NULL,
  body TEXT NOT NULL,
  reference_id TEXT,
  animal_id TEXT REFERENCES animals(id) ON DELETE CASCADE,
  dedupe_key TEXT NOT NULL,
  read_at TEXT,
  created_at TEXT NOT NULL,
  UNIQUE (farm_id, dedupe_key)
);
CREATE INDEX notifications_farm ON notifications(farm_id, seq);
CREATE INDEX notifications_animal ON notifications(animal_id);
CREATE INDEX notifications_reference ON notifications(reference_id);
CREATE TABLE login_attempts (
  email_key TEXT NOT NULL,
  peer TEXT NOT NULL,
  failures BIGINT NOT NULL,
  last_failed_at BIGINT NOT NULL,
  PRIMARY KEY (email_key, peer)
);
CREATE INDEX login_attempts_peer ON login_attempts(peer, last_failed_at);
CREATE INDEX login_attempts_age ON login_attempts(last_failed_at);
CREATE TABLE rate_windows (
  bucket TEXT PRIMARY KEY,
  window_start BIGINT NOT NULL,
  count BIGINT NOT NULL
);
CREATE INDEX rate_windows_age ON rate_windows(window_start);
CREATE TABLE idempotent_answers (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  idempotency_key TEXT NOT NULL,
  request_hash TEXT NOT NULL,
  status INTEGER NOT NULL,
  content_type TEXT NOT NULL,
  body TEXT NOT NULL,
  created_at BIGINT NOT NULL,
  PRIMARY KEY (user_id, idempotency_key)
);
CREATE INDEX idempotent_answers_age ON idempotent_answers(created_at);
CREATE TABLE expense_categories (
  seq BIGINT GENERATED ALWAYS AS IDENTITY UNIQUE,
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  is_feed INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX expense_categories_farm ON expense_categories(farm_id, seq);
CREATE TABLE yearly_expense_categories (
  seq BIGINT GENERATED ALWAYS AS IDENTITY UNIQUE,
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  is_default INTEGER NOT NULL DEFAULT 0,
  created_at TEXT NOT NULL
);
CREATE INDEX yearly_expense_categories_farm ON yearly_expense_categories(farm_id, seq);
CREATE TABLE milk_yields (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  day DATE NOT NULL,
  liters_milli BIGINT NOT NULL CHECK (liters_milli >= 0),
  price_kurus BIGINT NOT NULL CHECK (price_kurus > 0),
  fat_centi BIGINT,
  protein_centi BIGINT,
  animal_count BIGINT,
  note TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (farm_id, day)
);
CREATE TABLE expenses (
  seq BIGINT GENERATED ALWAYS AS IDENTITY UNIQUE,
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  category_id TEXT NOT NULL REFERENCES expense_categories(id) ON DELETE CASCADE,
  amount_kurus BIGINT NOT NULL CHECK (amount_kurus > 0),
  expense_date DATE NOT NULL,
  description TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX expenses_farm_date ON expenses(farm_id, expense_date);
CREATE INDEX expenses_category ON expenses(category_id, expense_date);
CREATE TABLE yearly_expenses (
  seq BIGINT GENERATED ALWAYS AS IDENTITY UNIQUE,
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  category_id TEXT NOT NULL REFERENCES yearly_expense_categories(id) ON DELETE CASCADE,
  amount_kurus BIGINT NOT NULL CHECK (amount_kurus > 0),
  year INTEGER NOT NULL,
  description TEXT,
  created_at TEXT NOT NULL
);
CREATE INDEX yearly_expenses_farm_year ON yearly_expenses(farm_id, year);
CREATE INDEX yearly_expenses_category ON yearly_expenses(category_id);
CREATE TABLE debts (
  seq BIGINT GENERATED ALWAYS AS IDENTITY UNIQUE,
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  category_id TEXT REFERENCES expense_categories(id) ON DELETE SET NULL,
  linked_since DATE,
  opening_kurus BIGINT NOT NULL CHECK (opening_kurus >= 0),
  created_at TEXT NOT NULL
);
CREATE INDEX debts_farm ON debts(farm_id);
CREATE INDEX debts_category ON debts(category_id);
CREATE TABLE debt_transactions (
  seq BIGINT GENERATED ALWAYS AS IDENTITY UNIQUE,
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  debt_id TEXT NOT NULL REFERENCES debts(id) ON DELETE CASCADE,
  type TEXT NOT NULL CHECK (type IN ('PURCHASE', 'PAYMENT')),
  amount_kurus BIGINT NOT NULL CHECK (amount_kurus > 0),
  tx_date DATE NOT NULL,
  description TEXT,
  expense_id TEXT REFERENCES expenses(id) ON DELETE CASCADE,
  created_at TEXT NOT NULL,
  UNIQUE (debt_id, expense_id)
);
CREATE INDEX debt_transactions_farm ON debt_transactions(farm_id);
CREATE INDEX debt_transactions_expense ON debt_transactions(expense_id);

-- Every farm has the default categories; only the default "Yem" category is the feed one.
CREATE FUNCTION koravel_farm_defaults() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  INSERT INTO expense_categories (id, farm_id, name, is_default, is_feed, created_at)
  SELECT md5(random()::text || clock_timestamp()::text || d.k), NEW.id, d.name, 1, d.feed, NEW.created_at
  FROM (VALUES (1, 'Yem', 1), (2, 'Veteriner ve İlaç', 0), (3, 'Elektrik', 0), (4, 'Su', 0), (5, 'İşçilik', 0),
               (6, 'Yakıt', 0), (7, 'Bakım ve Onarım', 0), (8, 'Diğer', 0)) AS d(k, name, feed) ORDER BY d.k;
  INSERT INTO yearly_expense_categories (id, farm_id, name, is_default, created_at)
  SELECT md5(random()::text || clock_timestamp()::text || d.k), NEW.id, d.name, 1, NEW.created_at
  FROM (VALUES (1, 'Saman'), (2, 'Arazi Kirası'), (3, 'Sigorta'), (4, 'Vergi ve Harçlar'), (5, 'Diğer'))
    AS d(k, name) ORDER BY d.k;
  RETURN NULL;
END $$;
CREATE TRIGGER farms_finance_defaults AFTER INSERT ON farms FOR EACH ROW EXECUTE FUNCTION koravel_farm_defaults();

-- The farm's animals and records counted for the quotas (the default categories are not records).
CREATE FUNCTION koravel_count_animal() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    UPDATE farms SET animal_count = animal_count + 1 WHERE id = NEW.farm_id;
  ELSE
    UPDATE farms SET animal_count = animal_count - 1 WHERE id = OLD.farm_id;
  END IF;
  RETURN NULL;
END $$;
CREATE FUNCTION koravel_count_record() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP = 'INSERT' THEN
    UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
  ELSE
    UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER animals_counted AFTER INSERT OR DELETE ON animals FOR EACH ROW EXECUTE FUNCTION koravel_count_animal();
CREATE TRIGGER care_types_counted AFTER INSERT OR DELETE ON care_types
  FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER care_records_counted AFTER INSERT OR DELETE ON care_records
  FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER reproductive_events_counted AFTER INSERT OR DELETE ON reproductive_events
  FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER milk_yields_counted AFTER INSERT OR DELETE ON milk_yields
  FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER expense_categories_counted AFTER INSERT ON expense_categories
  FOR EACH ROW WHEN (NEW.is_default = 0) EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER expense_categories_uncounted AFTER DELETE ON expense_categories
  FOR EACH ROW WHEN (OLD.is_default = 0) EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER yearly_expense_categories_counted AFTER INSERT ON yearly_expense_categories
  FOR EACH ROW WHEN (NEW.is_default = 0) EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER yearly_expense_categories_uncounted AFTER DELETE ON yearly_expense_categories
  FOR EACH ROW WHEN (OLD.is_default = 0) EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER expenses_counted AFTER INSERT OR DELETE ON expenses FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER yearly_expenses_counted AFTER INSERT OR DELETE ON yearly_expenses
  FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER debts_counted AFTER INSERT OR DELETE ON debts FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER debt_transactions_counted AFTER INSERT OR DELETE ON debt_transactions
  FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
)SQL";

// Steps after the base, the same numbers on both: {SQLite text, PostgreSQL text}. Never edit a
// released step: append one.
struct Step {
    // Run by _migrateSqlite, one step per transaction. Counting needs a separate trigger for
    // insert and for delete here, as a SQLite trigger answers to a single kind of event, and the
    // body of the trigger stands in the trigger itself.
    const char* sqlite;
    // Run by _migratePostgres, with the missing steps together in one transaction. It has to leave
    // the same tables and column names as its SQLite twin, while days become DATE and instants in
    // seconds BIGINT. It may build on functions made by the base text, as step 5 does when its
    // triggers for medicines and treatments execute koravel_count_record.
    const char* postgres;
};
// Entry i leads to version 4 + i: entry 1 is step 5 and entry 7 is step 11. The order matters for
// content too, since step 11 finds the owners in the farm_members table that step 9 creates and
// fills. The two texts of a step may work differently for the same result. In step 7, SQLite moves
// the version of the old and the new farm with one UPDATE, which touches a row once even when both
// are the same farm; PostgreSQL updates the old farm first and the new one only if it differs, so
// an ordinary edit adds 1 there as well, not 2.
const Step _laterSteps[] = {
    {nullptr, nullptr},  // (placeholder so the table is never empty; skipped)
    // 5: the farm's medicines and the treatments given with them. A medicine in use stays (no
    //    cascade from treatments); the withdrawal ends are computed from the days, never stored.
    {R"SQL(
CREATE TABLE medicines (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  unit TEXT,
  milk_withdrawal_days INTEGER NOT NULL CHECK (milk_withdrawal_days BETWEEN 0 AND 365),
  meat_withdrawal_days INTEGER NOT NULL CHECK (meat_withdrawal_days BETWEEN 0 AND 365),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (farm_id, name_key)
);
CREATE TABLE treatments (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  animal_id TEXT NOT NULL REFERENCES animals(id) ON DELETE CASCADE,
  medicine_id TEXT NOT NULL REFERENCES medicines(id),
  treatment_date TEXT NOT NULL,
  dose TEXT,
  note TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX treatments_animal ON treatments(animal_id, treatment_date);
CREATE INDEX treatments_medicine ON treatments(medicine_id);
CREATE INDEX treatments_farm ON treatments(farm_id);
CREATE TRIGGER medicines_counted AFTER INSERT ON medicines BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER medicines_uncounted AFTER DELETE ON medicines BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER treatments_counted AFTER INSERT ON treatments BEGIN
  UPDATE farms SET record_count = record_count + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER treatments_uncounted AFTER DELETE ON treatments BEGIN
  UPDATE farms SET record_count = record_count - 1 WHERE id = OLD.farm_id;
END;
)SQL",
     R"SQL(
CREATE TABLE medicines (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  name_key TEXT NOT NULL,
  unit TEXT,
  milk_withdrawal_days INTEGER NOT NULL CHECK (milk_withdrawal_days BETWEEN 0 AND 365),
  meat_withdrawal_days INTEGER NOT NULL CHECK (meat_withdrawal_days BETWEEN 0 AND 365),
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL,
  UNIQUE (farm_id, name_key)
);
CREATE TABLE treatments (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  animal_id TEXT NOT NULL REFERENCES animals(id) ON DELETE CASCADE,
  medicine_id TEXT NOT NULL REFERENCES medicines(id),
  treatment_date DATE NOT NULL,
  dose TEXT,
  note TEXT,
  created_at TEXT NOT NULL,
  updated_at TEXT NOT NULL
);
CREATE INDEX treatments_animal ON treatments(animal_id, treatment_date);
CREATE INDEX treatments_medicine ON treatments(medicine_id);
CREATE INDEX treatments_farm ON treatments(farm_id);
CREATE TRIGGER medicines_counted AFTER INSERT OR DELETE ON medicines FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
CREATE TRIGGER treatments_counted AFTER INSERT OR DELETE ON treatments
  FOR EACH ROW EXECUTE FUNCTION koravel_count_record();
)SQL"},
    // 6: the events' index by animal and day also holds what the fertility figures read (type,
    //    result, order of recording), so they are read from the index alone; it replaces the index
    //    of (animal_id, event_date), which it begins with.
    {R"SQL(
CREATE INDEX reproductive_events_history ON reproductive_events(animal_id, event_date, event_type, confirmed, created_seq);
DROP INDEX reproductive_events_animal;
)SQL",
     R"SQL(
CREATE INDEX reproductive_events_history ON reproductive_events(animal_id, event_date, event_type, confirmed, created_seq);
DROP INDEX reproductive_events_animal;
)SQL"},
    // 7: the farm's fertility version, moved by every write that can change its fertility figures
    //    (an event written, an animal's sex or farm changed; a deleted animal's events go by cascade,
    //    which fires the events' trigger), so figures computed at a version stay true while it holds.
    {R"SQL(
ALTER TABLE farms ADD COLUMN fertility_version INTEGER NOT NULL DEFAULT 0;
CREATE TRIGGER reproductive_events_fertility_added AFTER INSERT ON reproductive_events BEGIN
  UPDATE farms SET fertility_version = fertility_version + 1 WHERE id = NEW.farm_id;
END;
CREATE TRIGGER reproductive_events_fertility_changed AFTER UPDATE ON reproductive_events BEGIN
  UPDATE farms SET fertility_version = fertility_version + 1 WHERE id = NEW.farm_id OR id = OLD.farm_id;
END;
CREATE TRIGGER reproductive_events_fertility_removed AFTER DELETE ON reproductive_events BEGIN
  UPDATE farms SET fertility_version = fertility_version + 1 WHERE id = OLD.farm_id;
END;
CREATE TRIGGER animals_fertility_changed AFTER UPDATE OF gender, farm_id ON animals
  WHEN NEW.gender IS NOT OLD.gender OR NEW.farm_id IS NOT OLD.farm_id BEGIN
  UPDATE farms SET fertility_version = fertility_version + 1 WHERE id = NEW.farm_id OR id = OLD.farm_id;
END;
)SQL",
     R"SQL(
ALTER TABLE farms ADD COLUMN fertility_version BIGINT NOT NULL DEFAULT 0;
CREATE FUNCTION koravel_fertility_changed() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
  IF TG_OP IN ('UPDATE', 'DELETE') THEN
    UPDATE farms SET fertility_version = fertility_version + 1 WHERE id = OLD.farm_id;
  END IF;
  IF TG_OP = 'INSERT' OR (TG_OP = 'UPDATE' AND NEW.farm_id IS DISTINCT FROM OLD.farm_id) THEN
    UPDATE farms SET fertility_version = fertility_version + 1 WHERE id = NEW.farm_id;
  END IF;
  RETURN NULL;
END $$;
CREATE TRIGGER reproductive_events_fertility AFTER INSERT OR UPDATE OR DELETE ON reproductive_events
  FOR EACH ROW EXECUTE FUNCTION koravel_fertility_changed();
CREATE TRIGGER animals_fertility AFTER UPDATE OF gender, farm_id ON animals
  FOR EACH ROW WHEN (NEW.gender IS DISTINCT FROM OLD.gender OR NEW.farm_id IS DISTINCT FROM OLD.farm_id)
  EXECUTE FUNCTION koravel_fertility_changed();
)SQL"},
    // 8: password resets: the one mailed code of an account (its keyed hash, until used or expired), and
    //    the signatures of local resets already carried out (until they expire, so none is used twice).
    {R"SQL(
CREATE TABLE password_reset_codes (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  expires_at INTEGER NOT NULL
);
CREATE TABLE used_reset_signatures (
  signature TEXT PRIMARY KEY,
  expires_at INTEGER NOT NULL
);
CREATE INDEX used_reset_signatures_age ON used_reset_signatures(expires_at);
)SQL",
     R"SQL(
CREATE TABLE password_reset_codes (
  user_id TEXT PRIMARY KEY REFERENCES users(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL,
  expires_at BIGINT NOT NULL
);
CREATE TABLE used_reset_signatures (
  signature TEXT PRIMARY KEY,
  expires_at BIGINT NOT NULL
);
CREATE INDEX used_reset_signatures_age ON used_reset_signatures(expires_at);
)SQL"},
    // 9: several people on one farm. Each account's membership of a farm with its role; every account
    //    so far becomes the owner of its own farm. A session is bound to the farm it was opened for
    //    (the account's own farm for the sessions so far); the farm's deletion ends its sessions
    //    (store::accounts::deleteFarm), and a session without its membership is refused anyway.
    {R"SQL(
CREATE TABLE farm_members (
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('OWNER', 'WORKER', 'VIEWER')),
  joined_at TEXT NOT NULL,
  PRIMARY KEY (farm_id, user_id)
);
CREATE INDEX farm_members_user ON farm_members(user_id);
INSERT INTO farm_members (farm_id, user_id, role, joined_at) SELECT farm_id, id, 'OWNER', created_at FROM users;
ALTER TABLE sessions ADD COLUMN farm_id TEXT;
UPDATE sessions SET farm_id = (SELECT u.farm_id FROM users u WHERE u.id = sessions.user_id);
CREATE INDEX sessions_farm ON sessions(farm_id);
)SQL",
     R"SQL(
CREATE TABLE farm_members (
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  role TEXT NOT NULL CHECK (role IN ('OWNER', 'WORKER', 'VIEWER')),
  joined_at TEXT NOT NULL,
  PRIMARY KEY (farm_id, user_id)
);
CREATE INDEX farm_members_user ON farm_members(user_id);
INSERT INTO farm_members (farm_id, user_id, role, joined_at) SELECT farm_id, id, 'OWNER', created_at FROM users;
ALTER TABLE sessions ADD COLUMN farm_id TEXT;
UPDATE sessions SET farm_id = (SELECT u.farm_id FROM users u WHERE u.id = sessions.user_id);
CREATE INDEX sessions_farm ON sessions(farm_id);
)SQL"},
    // 10: invitations to a farm: the keyed hash of a short code read out to the new member, its role,
    //     until used once or expired.
    {R"SQL(
CREATE TABLE farm_invitations (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL UNIQUE,
  role TEXT NOT NULL CHECK (role IN ('OWNER', 'WORKER', 'VIEWER')),
  created_at TEXT NOT NULL,
  expires_at INTEGER NOT NULL,
  used_at INTEGER
);
CREATE INDEX farm_invitations_farm ON farm_invitations(farm_id, expires_at);
)SQL",
     R"SQL(
CREATE TABLE farm_invitations (
  id TEXT PRIMARY KEY,
  farm_id TEXT NOT NULL REFERENCES farms(id) ON DELETE CASCADE,
  code_hash TEXT NOT NULL UNIQUE,
  role TEXT NOT NULL CHECK (role IN ('OWNER', 'WORKER', 'VIEWER')),
  created_at TEXT NOT NULL,
  expires_at BIGINT NOT NULL,
  used_at BIGINT
);
CREATE INDEX farm_invitations_farm ON farm_invitations(farm_id, expires_at);
)SQL"},
    // 11: read marks per member: each person's own "read". The farm's shared marks so far become its
    //     owners' (notifications.read_at is no longer written).
    {R"SQL(
CREATE TABLE notification_reads (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  notification_id TEXT NOT NULL REFERENCES notifications(id) ON DELETE CASCADE,
  read_at TEXT NOT NULL,
  PRIMARY KEY (user_id, notification_id)
);
CREATE INDEX notification_reads_notification ON notification_reads(notification_id);
INSERT INTO notification_reads (user_id, notification_id, read_at)
SELECT m.user_id, n.id, n.read_at FROM notifications n
JOIN farm_members m ON m.farm_id = n.farm_id AND m.role = 'OWNER' WHERE n.read_at IS NOT NULL;
)SQL",
     R"SQL(
CREATE TABLE notification_reads (
  user_id TEXT NOT NULL REFERENCES users(id) ON DELETE CASCADE,
  notification_id TEXT NOT NULL REFERENCES notifications(id) ON DELETE CASCADE,
  read_at TEXT NOT NULL,
  PRIMARY KEY (user_id, notification_id)
);
CREATE INDEX notification_reads_notification ON notification_reads(notification_id);
INSERT INTO notification_reads (user_id, notification_id, read_at)
SELECT m.user_id, n.id, n.read_at FROM notifications n
JOIN farm_members m ON m.farm_id = n.farm_id AND m.role = 'OWNER' WHERE n.read_at IS NOT NULL;
)SQL"},
};

}  // namespace

// The newest version follows from the table sizes, so appending an entry raises it with no
// constant to adjust. The 1 taken off is the placeholder at the head of _laterSteps. With 4 base
// steps and 8 entries in the later table this gives 4 + 8 - 1 = 11, the number of the last step.
// Both runners use it as their end point and _check uses it as the upper limit.
int schemaVersion() { return static_cast<int>(std::size(_steps)) + static_cast<int>(std::size(_laterSteps)) - 1; }

namespace {

// Both runners call this right after reading the stored version and before using it as an index or
// running a step. It refuses only versions above the newest known one; older ones, including the 0
// of a new database, pass and are brought up.
void _check(int version)
{
    // The comparison is strict because an equal version is the normal case of a database that is
    // already up to date. With 11 as the newest version, 11 passes and 12 throws. There are no
    // steps back to an older schema, so a program that meets a newer one cannot adapt the database
    // and has to stop.
    if (version > schemaVersion()) {
        // The exception leaves migrate() and then the constructor of Database, so no Database
        // object comes into being on a schema the program does not know. The runner is left before
        // its commit. The number in the message is the one found in the database, not the one this
        // program supports.
        throw std::runtime_error("the database was written by a newer koravel-service (schema " +
                                 std::to_string(version) + ")");
    }
}

// Goes up one version per round, each round with its own transaction. A new file starts at 0 and
// takes eleven rounds that commit, then a twelfth that finds version 11 and returns. Because each
// finished step is committed together with its number, a run that is interrupted after step 6
// starts again at step 7 and does not repeat the earlier ones. That matters because the steps are
// not repeatable: a second CREATE TABLE or ADD COLUMN of the same name would fail.
void _migrateSqlite(Connection& conn)
{
    // The number of steps in the first table, 4, is also the version at which the later table
    // takes over. The cast to int keeps the comparisons and the subtraction below in signed
    // arithmetic, the same type as the version.
    const int own = static_cast<int>(std::size(_steps));
    // The loop has no condition of its own: it ends by the return at the newest version or by an
    // exception. No counter is carried between rounds; the version is read afresh from the
    // database each time, so a step committed meanwhile by another process on the same file is
    // seen and not run again.
    for (;;) {
        // Opened before the version is read, so that the reading, the step and the new number
        // belong to one transaction. If the version were read outside it, another process could
        // finish the same step in between, and this one would then run it a second time on a
        // schema that already has it. Being declared inside the loop, the transaction ends with
        // each round, and the next round begins a new one.
        Transaction tx(conn, Transaction::Kind::Write);
        // SQLite keeps user_version as an integer in the header of the database file and starts it
        // at 0, so a new file needs no table or special case to be recognised: 0 simply selects
        // the first step. SQLite itself gives the number no meaning.
        int version = static_cast<int>(conn.scalar("PRAGMA user_version"));
        // Has to come before the lookups below, which use the version as an array index. A version
        // beyond the newest would otherwise miss the equality test that ends the loop and point
        // past the end of _laterSteps.
        _check(version);
        // The normal way out, taken in the first round when the file is already up to date.
        // Leaving without a commit loses nothing, as this round has only read the version. Without
        // this return, version 11 would ask for entry 11 - 4 + 1 = 8 of _laterSteps, one past the
        // last entry, 7.
        if (version == schemaVersion()) return;
        // Versions 0 to 3 still need one of the base steps, and from 4 on the later table is used.
        // The two tables join without a gap: version 3 runs the last base step, and the next
        // round, now at version 4, runs step 5.
        if (version < own) {
            // The index is the version the file has now, not the one it will get: version 0 runs
            // entry 0, which the table labels step 1. Some of these texts also carry existing data
            // along: step 3 gives farms that already exist their default categories, and step 4
            // fills the new counters from the rows present before its triggers keep them up to
            // date. Columns that step 4 adds as NOT NULL carry a DEFAULT, because SQLite refuses
            // to add such a column without a value for the rows already there.
            conn.exec(_steps[version]);
        } else {
            // Subtracting own makes the index start again for the second table, and adding 1
            // passes over the placeholder, whose texts are null. Version 4 gives 4 - 4 + 1 = 1,
            // which is step 5, and version 10 gives 7, which is step 11. Entry 0 is therefore not
            // reached from here, as this branch runs only from version 4 up.
            conn.exec(_laterSteps[version - own + 1].sqlite);
        }
        // PRAGMA takes no parameters; the number comes from this table, never from input.
        conn.exec(("PRAGMA user_version=" + std::to_string(version + 1)).c_str());
        // Makes the schema change and the new number permanent together. SQLite treats both table
        // definitions and user_version as part of the transaction, so the file does not end up
        // with a step applied but not recorded, or recorded but not applied. An exception from the
        // step leaves the round before this point, and the file keeps its former version.
        tx.commit();
    }
}

// Unlike the SQLite runner, this does everything in a single transaction: PostgreSQL can create
// and alter tables inside one, so the base and the missing steps appear together at the commit or
// not at all. A new database goes from 0 to the base version 4 and then through steps 5 to 11; one
// that stands at 9 runs only 10 and 11. One that is already at 11 runs no step and merely has its
// version row written again.
void _migratePostgres(Connection& conn)
{
    // Instances starting side by side: one brings the schema up, the others wait for it (the lock
    // is the transaction's, so it goes with the commit).
    Transaction tx(conn, Transaction::Kind::Write);
    // Has to stay the first statement after the transaction opens. The lock also guards the
    // creation of the version table, since two sessions running CREATE TABLE IF NOT EXISTS at the
    // same moment can still collide in PostgreSQL. An advisory lock protects no table by itself:
    // it holds back only sessions that ask for the same number, so the instances that start
    // together must agree on it, and other code using this database should not take the same
    // number for something else.
    conn.exec("SELECT pg_advisory_xact_lock(7310501)");
    // PostgreSQL has no counterpart to SQLite's user_version, so the number gets a table of its
    // own. On an existing database the statement changes nothing. It creates the table empty, and
    // the lack of a row is what marks a new database in the lines that follow.
    conn.exec("CREATE TABLE IF NOT EXISTS koravel_schema (version INTEGER NOT NULL)");
    // Read only once the lock is held. An instance that had to wait therefore looks after the one
    // before it has committed, finds the new version and has no steps left to run.
    auto st = conn.prepare("SELECT version FROM koravel_schema");
    // No row means the schema has not been created yet and is taken as version 0. Otherwise the
    // first column of the row holds the version. One row is enough to read, because the end of
    // this function leaves exactly one behind.
    int version = st.step() ? static_cast<int>(st.integer(0)) : 0;
    // Comes before the base and the later steps, so a database of a newer program is refused
    // before its own tables are touched. The transaction is then left without a commit.
    _check(version);
    // Version 0 occurs only for a new database. The values stored below start at the base version,
    // 4, so versions 1 to 3 do not arise on PostgreSQL and need no case here.
    if (version == 0) {
        // Runs the whole base text with its tables, functions and triggers. It uses plain CREATE
        // without IF NOT EXISTS, so it fails if tables of the same names are already there, for
        // example in a database that holds them but has no version row.
        conn.exec(_postgresBase);
        // Continues as if steps 1 to 4 had been run, so the loop below starts at step 5. Leaving
        // the version at 0 would make the loop compute the index 0 - 4 + 1 = -3.
        version = _postgresBaseVersion;
    }
    // Counts the SQLite steps even here, because the later table is numbered from where they end.
    // This has to equal _postgresBaseVersion, and both are 4 now. If one changed without the
    // other, a new PostgreSQL database would start at the wrong entry: a base version of 5 with
    // four steps would pass over step 5.
    const int own = static_cast<int>(std::size(_steps));
    // Uses the same index rule as the SQLite runner, with the PostgreSQL text of each entry. From
    // version 4 it runs entries 1 to 7, and from 9 only entries 6 and 7, which are steps 10 and
    // 11. The version counts along in memory and equals schemaVersion() after the loop; it is
    // stored once below, not after each step, because the steps share one transaction.
    for (; version < schemaVersion(); ++version) conn.exec(_laterSteps[version - own + 1].postgres);
    // Clearing the table before the insert keeps it at one row whether there was a row before or
    // not, so a new and an existing database need no separate insert and update. The moment
    // without a row stays inside the transaction, and other sessions do not see it.
    conn.exec("DELETE FROM koravel_schema");
    auto set = conn.prepare("INSERT INTO koravel_schema (version) VALUES (:version)");
    set.bind("version", version);
    set.run();
    // Publishes the schema and its version in one go and releases the advisory lock, so a waiting
    // instance can proceed. If anything above throws, this is not reached, and the database keeps
    // the version and the schema it had before.
    tx.commit();
}

}  // namespace

void migrate(Connection& conn)
{
    // The open connection decides, so the path or URL is not examined again here. A dialect other
    // than Postgres takes the SQLite way, so adding a further engine would need its own branch and
    // its own texts in the step tables.
    if (conn.dialect() == Dialect::Postgres)
        _migratePostgres(conn);
    else
        _migrateSqlite(conn);
}

}  // namespace koravel::db
